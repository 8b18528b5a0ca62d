// The methods a resource supports, for the Allow field every 405 carries
// (RFC 9110 15.5.6: "The origin server MUST generate an Allow header field
// in a 405 response containing a list of the target resource's currently
// supported methods").
#pragma once

#include <string_view>

#include "content/root_fs.hpp"
#include "webdav/path.hpp"

namespace orvi::webdav {

// The methods that can succeed on `path` as it is now: a file, a collection
// (no GET: there is no directory index), something else (a FIFO, a
// device), or nothing yet. Blocks (one status lookup).
std::string_view allowed_methods(const content::RootFs& fs, const ResourcePath& path);

}  // namespace orvi::webdav
