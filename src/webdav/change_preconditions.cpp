/*
 * Looks up a resource, or its parent, by path right before a change; any lookup error, not only
 * ENOENT, is read as nothing being there.
 */
#include "webdav/change_preconditions.hpp"

namespace orvi::webdav {

bool change_permitted(const Conditionals& cond, const content::RootFs& fs, std::string_view rel) {
    if (!cond.any()) return true;
    struct stat st;
    return change_permitted(cond, fs.stat(rel, st) == 0 ? &st : nullptr);
}

bool parent_collection_missing(const content::RootFs& fs, std::string_view rel) {
    struct stat parent;
    return fs.stat(ResourcePath{std::string(rel), false}.parent().path, parent) != 0 ||
           !S_ISDIR(parent.st_mode);
}

}  // namespace orvi::webdav
