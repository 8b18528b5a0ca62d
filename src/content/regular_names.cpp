/*
 * Each thread keeps its own map from name to file identity, for one content root at a time: a
 * lookup under another root finds nothing, and storing under another root empties the map first.
 */
#include "content/regular_names.hpp"

#include <string>
#include <unordered_map>

namespace orvi::content {

namespace {

// Names kept per thread; when full the table starts again empty.
constexpr std::size_t kRegularNames = 1024;

// With std::equal_to<>, lets find take a string_view without building a std::string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};

struct Names {
    std::string root;  // the content root the names are beneath
    std::unordered_map<std::string, FileId, NameHash, std::equal_to<>> ids;
};

Names& names() {
    thread_local Names table;
    return table;
}

}  // namespace

std::optional<FileId> known_regular(std::string_view root, std::string_view rel) {
    const Names& t = names();
    if (t.root != root) return std::nullopt;
    auto it = t.ids.find(rel);
    if (it == t.ids.end()) return std::nullopt;
    return it->second;
}

void remember_regular(std::string_view root, std::string_view rel, FileId id) {
    Names& t = names();
    if (t.root != root) {
        t.ids.clear();
        t.root = root;
    }
    // Tested before the insert, so the map holds at most 1024 names; a 1025th leaves only itself.
    if (t.ids.size() >= kRegularNames) t.ids.clear();
    t.ids.insert_or_assign(std::string(rel), id);
}

void forget_regular(std::string_view rel) {
    Names& t = names();
    if (auto it = t.ids.find(rel); it != t.ids.end()) t.ids.erase(it);
}

}  // namespace orvi::content
