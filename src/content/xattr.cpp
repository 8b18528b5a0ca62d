/*
 * Reads, writes, removes and copies extended attributes and sets file times for paths beneath the
 * root. Each call on a single path first has resolve pin the file with a descriptor, then works
 * through that descriptor's /proc name, and changes are passed to the durability setting before
 * success is reported.
 */
#include "content/xattr.hpp"

#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>

namespace orvi::content {

namespace {

// The *xattr and utimensat calls take no descriptor opened with O_PATH, but
// its /proc/self/fd name leads to exactly the file that was resolved
// beneath the root (a directory as well as a file, whatever its mode).
struct ProcName {
    // Must stay open as long as name is used, since name only leads to the file through it.
    Fd fd;
    // The prefix takes 14 characters and a descriptor at most 10 digits, so 25 bytes with the NUL
    // fit.
    char name[32];
};

int resolve(const RootFs& fs, std::string_view rel, ProcName& out) {
    if (int err = fs.open(rel, O_PATH, 0, out.fd)) return err;
    std::snprintf(out.name, sizeof out.name, "/proc/self/fd/%d", out.fd.get());
    return 0;
}

}  // namespace

int get_xattr(const RootFs& fs, std::string_view rel, const char* name, std::string& value) {
    ProcName p;
    if (int err = resolve(fs, rel, p)) return err;
    // Sized to the limit up front and cut to the real length after; a longer value fails with
    // ERANGE.
    value.resize(kMaxXattrSize);
    const ssize_t n = ::getxattr(p.name, name, value.data(), value.size());
    if (n < 0) {
        value.clear();
        return errno;
    }
    value.resize(std::size_t(n));
    return 0;
}

int set_xattr(const RootFs& fs, std::string_view rel, const char* name, std::string_view value) {
    ProcName p;
    if (int err = resolve(fs, rel, p)) return err;
    if (::setxattr(p.name, name, value.data(), value.size(), 0) != 0) return errno;
    return fs.durability().metadata(p.fd.get());
}

int remove_xattr(const RootFs& fs, std::string_view rel, const char* name) {
    ProcName p;
    if (int err = resolve(fs, rel, p)) return err;
    if (::removexattr(p.name, name) == 0) return fs.durability().metadata(p.fd.get());
    // An attribute that was not there is already removed: success, with nothing to sync.
    return errno == ENODATA ? 0 : errno;
}

int copy_xattr(const RootFs& fs, std::string_view from, std::string_view to, const char* name) {
    std::string value;
    switch (const int err = get_xattr(fs, from, name, value)) {
        case 0:
            return set_xattr(fs, to, name, value);
        case ENODATA:
        case ENOTSUP: {
            // The source has no such attribute, so the target must not keep an old one; a target
            // that cannot hold attributes has none to lose.
            const int removed = remove_xattr(fs, to, name);
            return removed == ENOTSUP ? 0 : removed;
        }
        default:
            return err;
    }
}

int set_file_times(const RootFs& fs, std::string_view rel, std::optional<struct timespec> atime,
                   std::optional<struct timespec> mtime) {
    ProcName p;
    if (int err = resolve(fs, rel, p)) return err;
    struct timespec times[2];
    // UTIME_OMIT leaves a time as it is: with only mtime given, atime does not change.
    times[0] = atime.value_or(timespec{0, UTIME_OMIT});
    times[1] = mtime.value_or(timespec{0, UTIME_OMIT});
    if (::utimensat(AT_FDCWD, p.name, times, 0) != 0) return errno;
    return fs.durability().metadata(p.fd.get());
}

}  // namespace orvi::content
