// The file system beneath the content root.
//
// Every path is resolved with openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS)
// against a descriptor of the root, so neither ".." nor a symbolic link can
// lead outside it: a link that stays inside is followed, one that leads out
// fails with EXDEV (answered as forbidden). All calls block: run them on the
// blocking pool, never on the connection thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvi::webdav {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct DirEntry {
    std::string name;
    struct stat st;  // of the entry itself (links followed when they stay inside)
};

// Results carry an errno value: 0 on success.
class RootFs {
public:
    explicit RootFs(std::string root);

    const std::string& root() const noexcept { return root_; }

    // rel is a resource path: "/"-separated, decoded, starting with "/"; "/"
    // is the root itself. A trailing "/" is ignored.
    int open(std::string_view rel, int flags, mode_t mode, Fd& out) const;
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
    // Members of a directory, sorted by name, without "." and "..".
    int list(std::string_view rel, std::vector<DirEntry>& out) const;

private:
    // The root's descriptor, opened at construction; when that failed (the
    // directory could not be created), each call tries afresh.
    int root_fd(Fd& temporary) const;

    std::string root_;
    Fd root_fd_;
};

}  // namespace orvi::webdav
