// Whether two resource names reach the same data.
//
// Links that stay inside the root are followed, so two URLs may name one
// file or one tree, and a COPY or MOVE that clears its destination first
// would then destroy its own source. The check compares what the names
// resolve to on the file system (device and inode, and those of every
// directory above up to the root), never the URL strings. It blocks: call
// it on the pool, in the same hop as the change it guards.
#pragma once

#include <string_view>

#include "content/root_fs.hpp"

namespace orvi::content {

// Returns 0 or an errno value; sets `overlap` when the transfer must not
// happen because, of what `from` names and what `to` names, one is the
// other or lies inside the other (the destination inside the source counts
// only when the source's members travel too: a move, or a copy of depth
// infinity).
//
// What `from` names: for a move the name itself and what a link there
// leads to (the link moves, but its target must survive the move); for a
// copy what it leads to. What `to` names: the name and what a link there
// leads to, or its parent directory when nothing is there yet. A move of a
// link also overlaps when the link, at its new place, would point at itself.
int names_overlap(const RootFs& fs, std::string_view from, std::string_view to, bool move,
                  bool members, bool& overlap);

// Sets `inside` when the folder `dir` leads to (links followed) is one of
// the folders above the name `rel`, at any depth; a `dir` that is no
// folder holds nothing. Tells a move into a folder that holds the source
// from one into the source itself.
int name_inside(const RootFs& fs, std::string_view rel, std::string_view dir, bool& inside);

}  // namespace orvi::content
