// The file system beneath the content root, which the WebDAV service and the
// editor's file endpoints share.
//
// Every path is resolved with openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS)
// against a descriptor of the root, so neither ".." nor a symbolic link can
// lead outside it: a link that stays inside is followed, one that leads out
// fails with EXDEV (answered as forbidden). All calls but open_cached may
// block: run them on the blocking pool, never on the connection thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/durable.hpp"
#include "content/fd.hpp"
#include "content/file_id.hpp"
#include "content/tree_failures.hpp"
#include "content/walk_slots.hpp"

namespace orvi::content {

struct DirEntry {
    std::string name;
    struct stat st;  // of the entry itself (links followed when they stay inside)
};

// Directories created on a client's behalf (MKCOL, COPY, the folders above a
// file the editor saves), before the umask.
inline constexpr mode_t kCollectionMode = 0700;

// What every call answers while no directory is at the root's path (it was
// removed, or moved away and not yet replaced): the content is not there.
inline constexpr int kRootMissing = ENOMEDIUM;

// For tests: every open_cached answers EAGAIN, as when nothing is cached.
void force_cache_misses(bool on) noexcept;

// Results carry an errno value: 0 on success. Every change (mkdir, unlink,
// rmdir, rename, the copies and removals) is durable when it returns, as
// `durability` says; an error after the change means it may not be.
class RootFs {
public:
    explicit RootFs(std::string root, Durability durability = Durability());

    const std::string& root() const noexcept { return root_; }
    const Durability& durability() const noexcept { return durability_; }

    // rel is a resource path: "/"-separated, decoded, starting with "/"; "/"
    // is the root itself. A trailing "/" is ignored.
    int open(std::string_view rel, int flags, mode_t mode, Fd& out) const;
    // As open, but resolved only from the kernel's lookup caches, so it never
    // waits for the disk and may run on the connection thread: EAGAIN when
    // the caches cannot answer (the caller then opens on the pool). No
    // O_CREAT, O_TRUNC or O_TMPFILE. Only on a root whose file system
    // answers from memory (content/local_file_system.hpp), and never across
    // a mount inside it: there even a status may wait for a server, so
    // those paths always answer EAGAIN and go to the pool.
    int open_cached(std::string_view rel, int flags, Fd& out) const;
    // Status with links followed (inside the root only).
    int stat(std::string_view rel, struct stat& st) const;
    // Status of the last component itself.
    int lstat(std::string_view rel, struct stat& st) const;
    // The parent directory (O_PATH | O_DIRECTORY) and the last component's
    // name, for the *at calls. The root itself has no parent (EPERM).
    int open_parent(std::string_view rel, Fd& parent, std::string& leaf) const;

    // Whether rel names one of the server's own temporary files, which no
    // request may reach (temp_mark.hpp). Cheap unless the last component
    // has a temporary's form.
    bool is_temporary(std::string_view rel) const;

    int mkdir(std::string_view rel, mode_t mode) const;
    int unlink(std::string_view rel) const;
    int rmdir(std::string_view rel) const;
    // replace=false fails with EEXIST when `to` exists (renameat2 RENAME_NOREPLACE).
    int rename(std::string_view from, std::string_view to, bool replace) const;
    // Members of a directory, sorted by name, without "." and "..". Links
    // that lead out of the root (or nowhere) are left out.
    int list(std::string_view rel, std::vector<DirEntry>& out) const;

    // Copies a regular file's contents and permission bits into a new
    // temporary file beside `to`, then renames it into place, so a failed
    // copy never leaves a partial file. replace=false fails with EEXIST when
    // `to` exists; a directory at `to` is never replaced (EISDIR).
    int copy_file(std::string_view from, std::string_view to, bool replace) const;
    // As copy_file, but with `sync_dir` false the directory of `to` is left
    // for the caller to sync: a tree copy syncs each directory once, when
    // all its members are in.
    int copy_file_into(std::string_view from, std::string_view to, bool replace,
                       bool sync_dir) const;

    // Tree operations (root_fs_tree.cpp): the return value is the error of `rel`
    // (or `to`) itself; members that failed are appended to `failures`, and
    // their ancestors, which then stay, are not reported. Neither needs more
    // stack or descriptors for a deeper tree.

    // Removes a file, or a directory with everything beneath it. Links are
    // removed themselves, never followed. Walking a directory needs the
    // request's place (kWalksBusy when none is free, before any change).
    int remove_tree(std::string_view rel, TreeFailures& failures, WalkPlace& place) const;
    // Copies `from` (links inside the root followed) to `to`, which must not
    // be a directory: a file with copy_file, a directory as a new directory
    // (kCollectionMode) holding, when `recursive`, copies of all members.
    // `replace` applies to a file only. Failures name members under `to`;
    // a member too deep for its path to be named fails with ENAMETOOLONG.
    // A recursive copy of a directory needs the request's place, as
    // remove_tree does.
    int copy_tree(std::string_view from, std::string_view to, bool recursive, bool replace,
                  TreeFailures& failures, WalkPlace& place) const;

private:
    // The directory the root path names now, opened afresh when another
    // directory took the path (a deploy that swaps directories): the old
    // one is never written again. `held` keeps the descriptor open for the
    // call. The descriptor, or a negative errno (kRootMissing).
    struct RootDir {
        Fd fd;
        FileId id;
        bool local = false;  // its file system answers from memory
    };
    int root_fd(std::shared_ptr<const RootDir>& held) const;

    std::string root_;
    Durability durability_;
    mutable std::atomic<std::shared_ptr<const RootDir>> root_dir_;
};

}  // namespace orvi::content
