// Reading the names in a directory.
#pragma once

#include <dirent.h>

#include <memory>

namespace orvi::content {

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// A directory stream over a duplicate of dir_fd, which stays open for the
// *at calls (closedir closes the descriptor it was given). Returns an errno.
int open_dir_stream(int dir_fd, DirPtr& out);

}  // namespace orvi::content
