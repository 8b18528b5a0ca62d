// Extended attributes and times of a file beneath the root, links followed
// (as the file's status is); a change is synced as the root's durability
// says. Results carry an errno value: 0 on success.
// Blocks.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "content/root_fs.hpp"

namespace orvi::content {

// The largest value read (the kernel's own limit for one attribute).
inline constexpr std::size_t kMaxXattrSize = 64 * 1024;

// ENODATA when the file has no such attribute; ENOTSUP (EOPNOTSUPP) where
// the file system keeps none.
int get_xattr(const RootFs& fs, std::string_view rel, const char* name, std::string& value);
// ENOSPC or E2BIG when the file system has no room for it.
int set_xattr(const RootFs& fs, std::string_view rel, const char* name, std::string_view value);
// No such attribute is no failure.
int remove_xattr(const RootFs& fs, std::string_view rel, const char* name);
// Copies the attribute from one file to another (removing it from `to`
// when `from` has none).
int copy_xattr(const RootFs& fs, std::string_view from, std::string_view to, const char* name);

// Sets the access and/or modification time; an absent one is left as it is.
int set_file_times(const RootFs& fs, std::string_view rel, std::optional<struct timespec> atime,
                   std::optional<struct timespec> mtime);

}  // namespace orvi::content
