// How the server knows its own temporary files (uploads and copies written
// beside their targets under ".<leaf>.upload-XXXXXX") from a user's file of
// a similar name: each carries the extended attribute user.orvi.temp, set
// on the open file before it ever has a name, whose value names the server
// process that wrote it ("<pid>:<start time>").
//
// Marked files are never listed or served, and those of a server that no
// longer runs are removed at start-up (stray_sweep.hpp). A name without the
// mark is the user's, whatever it looks like. On a file system without
// user extended attributes nothing can be marked: such temporaries are
// shown like any file and never removed by the sweep.
#pragma once

#include <string_view>

namespace orvi::content {

inline constexpr const char* kTempAttribute = "user.orvi.temp";

// Whether `name` has the form of a temporary's name; cheap, for filtering
// before the attribute is read.
bool looks_temporary(std::string_view name) noexcept;

// Marks the open file as this process's temporary; a file system without
// user attributes leaves it unmarked (not an error).
void mark_temporary(int fd) noexcept;
// Takes the mark off a file that now has its final name. Not synced: a
// crash that keeps the mark leaves it on a name of no temporary's form,
// which never counts.
void unmark_temporary(int fd) noexcept;

enum class TempOwner { none, this_process, running, gone };

// Whose temporary the member `name` of the directory `dir` is: none (not a
// marked temporary of the right name, or not a regular file), this process,
// another server still running, or one that is gone. Blocks.
TempOwner temporary_owner(int dir, const char* name) noexcept;

// A marked temporary of any server: never listed, never served.
inline bool is_temporary(int dir, const char* name) noexcept {
    return looks_temporary(name) && temporary_owner(dir, name) != TempOwner::none;
}

}  // namespace orvi::content
