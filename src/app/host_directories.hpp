// Directories the server makes on the host, outside the content root: the
// content directory when it is missing, and the socket directory.
#pragma once

#include <string>

namespace orvi::app {

// mkdir -p: each missing directory of `path`, mode 0777 before the umask.
// 0, or the errno of the first one that could not be made (whose path is
// then in `failed`); one that exists already is no failure.
int make_directories(const std::string& path, std::string& failed);

}  // namespace orvi::app
