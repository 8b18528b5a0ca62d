#include "content/root_fs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>

#include "content/dir_names.hpp"
#include "content/local_file_system.hpp"
#include "content/mount_waits.hpp"
#include "content/temp_mark.hpp"
#include "content/upload_file.hpp"
#include "content/write_all.hpp"

namespace orvi::content {

namespace {

// EAGAIN from openat2 means a concurrent rename kept the kernel from proving
// the lookup stayed beneath; a fresh attempt normally succeeds.
constexpr int kRaceRetries = 8;

std::atomic<bool> cache_misses_forced{false};

// cached: only from the kernel's lookup caches, where EAGAIN means "would
// need the disk" and is the answer, not a race to retry.
int open_beneath(int dirfd, const std::string& rel, int flags, mode_t mode, Fd& out,
                 bool cached = false) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    how.mode = creates ? mode : 0;  // the kernel refuses a mode it would not use
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    if (cached) {
        if (cache_misses_forced.load(std::memory_order_relaxed)) return EAGAIN;
        // Another mount inside the root may be one that waits for a server
        // (FUSE, NFS): crossing into it fails with EXDEV here.
        how.resolve |= RESOLVE_CACHED | RESOLVE_NO_XDEV;
    }
    // A job bounding its waits on other mounts stops at the first one it
    // would cross, and crosses only with a place (EXDEV may also be a way
    // out of the root, which the lookup without the flag refuses again).
    const bool watch = !cached && MountWaits::watching();
    if (watch) how.resolve |= RESOLVE_NO_XDEV;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, dirfd, rel.c_str(), &how, sizeof how);
        if (fd >= 0) {
            out = Fd(static_cast<int>(fd));
            return 0;
        }
        const int err = errno;
        if (err == EINTR) continue;
        // A kernel without RESOLVE_CACHED refuses the flag: the caches
        // cannot answer there either. EXDEV may be a mount crossed as well
        // as a way out of the root: the pool tells which.
        if (cached) return err == EINVAL || err == EXDEV ? EAGAIN : err;
        if (err == EAGAIN && attempt < kRaceRetries) continue;
        if (watch && err == EXDEV && (how.resolve & RESOLVE_NO_XDEV) != 0) {
            if (!MountWaits::may_cross()) return kMountsBusy;
            how.resolve &= ~std::uint64_t(RESOLVE_NO_XDEV);
            attempt = -1;
            continue;
        }
        return err;
    }
}

// The resource path as openat2 wants it: "/a/b/" → "a/b", "/" → ".".
std::string relative(std::string_view rel) {
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    return rel.empty() ? std::string(".") : std::string(rel);
}

int rename_at(int from_dir, const std::string& from, int to_dir, const std::string& to,
              bool replace) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), replace ? 0 : RENAME_NOREPLACE) ==
        0)
        return 0;
    int err = errno;
    if (err != EINVAL || replace) return err;
    // A file system without RENAME_NOREPLACE: check first (not atomic, but
    // the best it offers).
    struct stat st;
    if (::fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0 ? 0 : errno;
}

// Copies from the current offset of `in` to its end. copy_file_range lets the
// kernel (or the file system, with reflinks) move the data; where it cannot,
// plain reads and writes carry on from the offsets already reached.
int copy_contents(int in, int out) {
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    std::uint64_t written = 0;  // `out` is a fresh file: also its offset
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
        if (n > 0) {
            written += std::uint64_t(n);
            continue;
        }
        if (n == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
        return errno;
    }
    constexpr std::size_t kBuffer = 128 * 1024;
    auto buffer = std::make_unique<char[]>(kBuffer);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kBuffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (int err = write_all_at(out, {buffer.get(), static_cast<std::size_t>(n)}, written))
            return err;
        written += std::uint64_t(n);
    }
}

}  // namespace

namespace {

// The directory at `path` now, opened; with `cached`, only from the lookup
// caches (EAGAIN when they cannot answer).
int open_root(const std::string& path, bool cached, Fd& out, FileId& id) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    if (cached) how.resolve = RESOLVE_CACHED;
    long fd;
    do fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return kRootMissing;
        return cached && errno == EINVAL ? EAGAIN : errno;
    }
    out = Fd(int(fd));
    struct stat st;
    if (::fstat(out.get(), &st) != 0) return errno;
    id = id_of(st);
    return 0;
}

}  // namespace

RootFs::RootFs(std::string root, Durability durability)
    : root_(std::move(root)), durability_(durability) {
    auto dir = std::make_shared<RootDir>();
    if (open_root(root_, false, dir->fd, dir->id) == 0) {
        dir->local = answers_from_memory(dir->fd.get());
        root_dir_.store(std::move(dir));
    }
}

int RootFs::root_fd(std::shared_ptr<const RootDir>& held) const {
    // The path is looked up each time: a replaced or removed directory is
    // seen by the next call, and a write never lands in the old one.
    auto now = std::make_shared<RootDir>();
    if (int err = open_root(root_, false, now->fd, now->id)) return -err;
    held = root_dir_.load();
    if (held && held->id == now->id) return held->fd.get();
    now->local = answers_from_memory(now->fd.get());
    root_dir_.store(now);
    held = std::move(now);
    return held->fd.get();
}

int RootFs::open(std::string_view rel, int flags, mode_t mode, Fd& out) const {
    std::shared_ptr<const RootDir> held;
    const int root = root_fd(held);
    if (root < 0) return -root;
    return open_beneath(root, relative(rel), flags, mode, out);
}

int RootFs::open_cached(std::string_view rel, int flags, Fd& out) const {
    // The root's path is compared too, from the caches only (a lookup of a
    // few components): a swapped directory is seen by the very next read.
    // The root's descriptor itself is never reopened here (that could wait),
    // nor used when its file system may ask a server.
    const std::shared_ptr<const RootDir> held = root_dir_.load();
    if (!held || !held->local) return EAGAIN;
    Fd now;
    FileId id;
    if (open_root(root_, true, now, id) != 0 || id != held->id) return EAGAIN;
    return open_beneath(held->fd.get(), relative(rel), flags, 0, out, true);
}

void force_cache_misses(bool on) noexcept {
    cache_misses_forced.store(on, std::memory_order_relaxed);
}

int RootFs::stat(std::string_view rel, struct stat& st) const {
    Fd fd;
    if (int err = open(rel, O_PATH, 0, fd)) return err;
    return ::fstat(fd.get(), &st) == 0 ? 0 : errno;
}

int RootFs::open_parent(std::string_view rel, Fd& parent, std::string& leaf) const {
    const std::string path = relative(rel);
    if (path == ".") return EPERM;
    const auto slash = path.rfind('/');
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // Resource paths arrive normalised; these would name the directory itself
    // or one above it, which the *at calls would then act on unchecked.
    if (leaf == "." || leaf == "..") return EINVAL;
    std::shared_ptr<const RootDir> held;
    const int root = root_fd(held);
    if (root < 0) return -root;
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    return open_beneath(root, dir, O_PATH | O_DIRECTORY, 0, parent);
}

int RootFs::lstat(std::string_view rel, struct stat& st) const {
    if (relative(rel) == ".") return stat(rel, st);
    Fd parent;
    std::string leaf;
    if (int err = open_parent(rel, parent, leaf)) return err;
    return ::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool RootFs::is_temporary(std::string_view rel) const {
    const std::string path = relative(rel);
    const auto slash = path.rfind('/');
    if (!looks_temporary(slash == std::string::npos ? path : path.substr(slash + 1))) return false;
    Fd parent;
    std::string leaf;
    if (open_parent(rel, parent, leaf) != 0) return false;
    return content::is_temporary(parent.get(), leaf.c_str());
}

int RootFs::mkdir(std::string_view rel, mode_t mode) const {
    if (relative(rel) == ".") return EEXIST;
    Fd parent;
    std::string leaf;
    if (int err = open_parent(rel, parent, leaf)) return err;
    if (::mkdirat(parent.get(), leaf.c_str(), mode) != 0) return errno;
    return durability_.dir(parent.get());
}

int RootFs::unlink(std::string_view rel) const {
    Fd parent;
    std::string leaf;
    if (int err = open_parent(rel, parent, leaf)) return err;
    if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) return errno;
    return durability_.dir(parent.get());
}

int RootFs::rmdir(std::string_view rel) const {
    Fd parent;
    std::string leaf;
    if (int err = open_parent(rel, parent, leaf)) return err;
    if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) return errno;
    return durability_.dir(parent.get());
}

int RootFs::rename(std::string_view from, std::string_view to, bool replace) const {
    Fd from_dir, to_dir;
    std::string from_leaf, to_leaf;
    if (int err = open_parent(from, from_dir, from_leaf)) return err;
    if (int err = open_parent(to, to_dir, to_leaf)) return err;
    if (int err = rename_at(from_dir.get(), from_leaf, to_dir.get(), to_leaf, replace)) return err;
    return durability_.dirs(from_dir.get(), to_dir.get());
}

int RootFs::list(std::string_view rel, std::vector<DirEntry>& out) const {
    std::shared_ptr<const RootDir> held;
    const int root = root_fd(held);
    if (root < 0) return -root;
    const std::string path = relative(rel);
    Fd dir;
    if (int err = open_beneath(root, path, O_RDONLY | O_DIRECTORY, 0, dir)) return err;
    // closedir closes the descriptor it was given; `dir` stays for fstatat.
    DirPtr stream;
    if (int err = open_dir_stream(dir.get(), stream)) return err;
    const std::string prefix = path == "." ? std::string() : path + "/";
    std::vector<DirEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(stream.get());
        if (!e) {
            if (errno != 0) return errno;
            break;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == ".." || content::is_temporary(dir.get(), e->d_name)) continue;
        DirEntry entry{std::string(name), {}};
        if (::fstatat(dir.get(), e->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // removed since readdir saw it
            return errno;
        }
        if (S_ISLNK(entry.st.st_mode)) {
            // Resolved from the root, so a link may point anywhere inside it;
            // one that leads out, loops or dangles is not a resource.
            Fd target;
            if (open_beneath(root, prefix + entry.name, O_PATH, 0, target) != 0 ||
                ::fstat(target.get(), &entry.st) != 0)
                continue;
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    out = std::move(entries);
    return 0;
}

int RootFs::copy_file(std::string_view from, std::string_view to, bool replace) const {
    return copy_file_into(from, to, replace, true);
}

int RootFs::copy_file_into(std::string_view from, std::string_view to, bool replace,
                           bool sync_dir) const {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    Fd in;
    if (int err = open(from, O_RDONLY | O_NONBLOCK, 0, in)) return err;
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return EPERM;

    Fd dir;
    std::string leaf;
    if (int err = open_parent(to, dir, leaf)) return err;
    // Written unnamed where it can be, as uploads are, and named only once
    // complete and synced.
    UploadFile out;
    int err = out.create(sync_dir ? durability_ : durability_.files_only(), std::move(dir),
                         std::move(leaf));
    if (err == 0) err = copy_contents(in.get(), out.fd());
    // Permission bits only: a copy does not inherit set-user-ID and the like.
    const mode_t mode = st.st_mode & 0777;
    if (err == 0) err = replace ? out.commit(mode, false) : out.commit_new(mode);
    out.discard();
    return err;
}

}  // namespace orvi::content
