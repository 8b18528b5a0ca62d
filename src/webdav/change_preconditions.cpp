#include "webdav/change_preconditions.hpp"

#include "webdav/etag.hpp"

namespace orvi::webdav {

bool change_permitted(const Conditionals& cond, const struct stat* current) {
    if (!cond.any()) return true;
    if (!current) return evaluate_preconditions(cond, nullptr, false) == Precondition::proceed;
    const Validators validators{entity_tag(*current), current->st_mtime};
    return evaluate_preconditions(cond, &validators, false) == Precondition::proceed;
}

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
