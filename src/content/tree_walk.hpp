// A bounded breadth-first walk beneath one directory: finding members by
// name and counting what a folder holds. Folders are taken in the order
// they were found, the members of each by name (byte order), so shallower
// members come first. It blocks: run it on the pool.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

#include "content/root_fs.hpp"

namespace orvi::content {

struct WalkBounds {
    std::size_t members = 0;  // looked at, over all folders
    std::chrono::steady_clock::duration time{};
};

// Why the walk ended: every member seen, or the bound it would have passed
// (members, time), or the visitor's stop.
enum class WalkEnd { complete, members, time, stopped };

struct WalkMember {
    std::string_view dir;   // content path of the folder ("" for the root, "a/b")
    std::string_view name;  // the member's own name
    // Of the member itself, or of what a link leads to when links are
    // followed (a link that leads out of the root or nowhere is passed over).
    const struct stat& st;
};

enum class Visit { next, descend, stop };

// Calls visit for each member beneath `dir` (a content path, links inside
// the root followed to reach it). A member the visitor answers `descend`
// for is walked into when it is a folder not walked yet (device and inode),
// so a link loop ends. follow_links false: links are members themselves and
// never walked into. A folder that cannot be read is passed over. Returns
// the errno of opening `dir` itself (ENOTDIR for a file).
int walk_tree(const RootFs& fs, std::string_view dir, bool follow_links, const WalkBounds& bounds,
              const std::function<Visit(const WalkMember&)>& visit, WalkEnd& end);

}  // namespace orvi::content
