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

#include <string>
#include <string_view>
#include <vector>

#include "content/fd.hpp"

namespace orvi::content {

struct DirEntry {
    std::string name;
    struct stat st;  // of the entry itself (links followed when they stay inside)
};

// Directories created on a client's behalf (MKCOL, COPY, the folders above a
// file the editor saves), before the umask.
inline constexpr mode_t kCollectionMode = 0700;

// A member of a tree operation that failed, for a multistatus answer.
struct TreeFailure {
    std::string path;  // resource path ("/a/b")
    bool collection = false;
    int error = 0;
};

// For tests: every open_cached answers EAGAIN, as when nothing is cached.
void force_cache_misses(bool on) noexcept;

// Results carry an errno value: 0 on success.
class RootFs {
public:
    explicit RootFs(std::string root);

    const std::string& root() const noexcept { return root_; }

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

    // Tree operations (root_fs_tree.cpp): the return value is the error of `rel`
    // (or `to`) itself; members that failed are appended to `failures`, and
    // their ancestors, which then stay, are not reported. Neither needs more
    // stack or descriptors for a deeper tree.

    // Removes a file, or a directory with everything beneath it. Links are
    // removed themselves, never followed.
    int remove_tree(std::string_view rel, std::vector<TreeFailure>& failures) const;
    // Copies `from` (links inside the root followed) to `to`, which must not
    // be a directory: a file with copy_file, a directory as a new directory
    // (kCollectionMode) holding, when `recursive`, copies of all members.
    // `replace` applies to a file only. Failures name members under `to`;
    // a member too deep for its path to be named fails with ENAMETOOLONG.
    int copy_tree(std::string_view from, std::string_view to, bool recursive, bool replace,
                  std::vector<TreeFailure>& failures) const;

private:
    // The root's descriptor, opened at construction; when that failed (the
    // directory could not be created), each call tries afresh.
    int root_fd(Fd& temporary) const;

    std::string root_;
    Fd root_fd_;
    bool root_is_local_ = false;  // learnt once, when the root is opened
};

}  // namespace orvi::content
