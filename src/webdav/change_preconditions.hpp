// The If-* fields of a request that changes a resource (DELETE, COPY, MOVE,
// PROPPATCH, LOCK, MKCOL), evaluated on the pool right before the change.
//
// RFC 7232 section 5: the fields count only where the method would otherwise
// succeed, so each method makes its own refusals (404, 405, 409) first and
// asks here last; a "false" means 412 and that nothing may change.
#pragma once

#include <sys/stat.h>

#include <string_view>

#include "content/root_fs.hpp"
#include "webdav/conditional.hpp"
#include "webdav/path.hpp"

namespace orvi::webdav {

// For the resource's status, or null when nothing is mapped there
// (http/conditional.hpp).
using http::change_permitted;

// The same for the resource at `rel` as it is now (links followed, as the
// validators a client saw were). Touches the disk only for a conditional
// request. Blocks.
bool change_permitted(const Conditionals& cond, const content::RootFs& fs, std::string_view rel);

// The refusal every method that creates a name makes before its fields
// count: no collection (or a file) where the parent should be (409). Blocks.
bool parent_collection_missing(const content::RootFs& fs, std::string_view rel);

}  // namespace orvi::webdav
