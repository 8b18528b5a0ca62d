#include "content/readable_file.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "content/atime_rule.hpp"
#include "content/regular_names.hpp"

namespace orvi::content {

namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reads the whole file when it still has the size fstat gave; with
// RWF_NOWAIT, only from the page cache (EAGAIN otherwise). A file that
// changed size leaves `out` empty.
int read_whole(int fd, std::uint64_t size, Wait wait, std::optional<std::string>& out) {
    std::string bytes(std::size_t(size) + 1, '\0');  // one more: a file that grew shows
    std::size_t used = 0;
    const int flags = wait == Wait::never ? RWF_NOWAIT : 0;
    while (used < bytes.size()) {
        const std::size_t want = bytes.size() - used;
        iovec iov{bytes.data() + used, want};
        const ssize_t n = ::preadv2(fd, &iov, 1, off_t(used), flags);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wait == Wait::never) return EAGAIN;  // EOPNOTSUPP too: the pool reads it
        if (n <= 0) break;
        used += std::size_t(n);
        // Short of the extra byte at exactly the size: the end of the file,
        // with no second call to see it.
        if (used == size && std::size_t(n) < want) break;
    }
    if (used != size) return 0;  // changed meanwhile: sent from the descriptor
    bytes.resize(used);
    out = std::move(bytes);
    return 0;
}

int open_file(const RootFs& fs, std::string_view rel, int flags, Wait wait, Fd& out) {
    return wait == Wait::never ? fs.open_cached(rel, flags, out) : fs.open(rel, flags, 0, out);
}

bool will_read(const struct stat& st, std::optional<std::uint64_t> read_limit) {
    return read_limit && std::uint64_t(st.st_size) <= *read_limit;
}

// A name last seen as a regular file is opened for reading at once (one
// lookup); what it leads to must still be that file, or the descriptor is
// closed unread and the name looked at first as any other. Should the name
// have become a FIFO or a device since, O_NONBLOCK and O_NOCTTY keep that
// open from waiting or taking a terminal, as for a swap between the two
// steps below.
bool open_known_regular(const RootFs& fs, std::string_view rel, ReadableFile& out) {
    const auto id = known_regular(fs.root(), rel);
    if (!id) return false;
    if (fs.open_cached(rel, kReadFlags, out.fd) == 0 && ::fstat(out.fd.get(), &out.st) == 0 &&
        S_ISREG(out.st.st_mode) && id_of(out.st) == *id)
        return true;
    forget_regular(rel);
    if (out.fd && out.st.st_nlink == 0) {
        // Removed meanwhile: its last close may free its blocks, on the pool.
        out.error = EAGAIN;
        return true;
    }
    out = ReadableFile{};
    return false;
}

// The look that keeps FIFOs and devices from being opened, then the open
// for reading.
bool open_after_look(const RootFs& fs, std::string_view rel,
                     std::optional<std::uint64_t> read_limit, Wait wait, bool defer_access_time,
                     ReadableFile& out) {
    {
        Fd path;
        if ((out.error = open_file(fs, rel, O_PATH, wait, path))) return false;
        if (::fstat(path.get(), &out.st) != 0) {
            out.error = errno;
            return false;
        }
    }
    if (!S_ISREG(out.st.st_mode)) return false;
    // A freshly written file is read on the pool: known before opening it.
    if (wait == Wait::never && will_read(out.st, read_limit) && !defer_access_time &&
        read_would_write_atime(out.st, std::time(nullptr))) {
        out.error = EAGAIN;
        return false;
    }
    if ((out.error = open_file(fs, rel, kReadFlags, wait, out.fd))) return false;
    if (::fstat(out.fd.get(), &out.st) != 0) {
        out.error = errno;
        return false;
    }
    if (wait == Wait::never && S_ISREG(out.st.st_mode))
        remember_regular(fs.root(), rel, id_of(out.st));
    return true;
}

// Turns off the access-time write of reads of fd, when this process owns
// the file (the kernel allows O_NOATIME to the owner only).
bool read_without_atime(int fd, const struct stat& st) {
    return st.st_uid == ::geteuid() && ::fcntl(fd, F_SETFL, kReadFlags | O_NOATIME) == 0;
}

}  // namespace

ReadableFile open_readable(const RootFs& fs, std::string_view rel,
                           std::optional<std::uint64_t> read_limit, Wait wait,
                           bool defer_access_time) {
    ReadableFile out;
    if (!(wait == Wait::never && open_known_regular(fs, rel, out)) &&
        !open_after_look(fs, rel, read_limit, wait, defer_access_time, out))
        return out;
    if (out.error) return out;
    const auto size = std::uint64_t(out.st.st_size);
    if (wait == Wait::allowed && S_ISREG(out.st.st_mode)) learn_atime_rule(out.fd.get(), out.st);
    if (!S_ISREG(out.st.st_mode) || !will_read(out.st, read_limit)) return out;

    if (wait == Wait::never && read_would_write_atime(out.st, std::time(nullptr))) {
        if (!defer_access_time || !read_without_atime(out.fd.get(), out.st)) {
            out.error = EAGAIN;
            return out;
        }
        out.access_time_owed = true;
    }
    if ((out.error = read_whole(out.fd.get(), size, wait, out.contents))) return out;
    if (!out.contents) return out;
    if (wait == Wait::never && out.st.st_nlink == 0) {
        // Closing the last descriptor of an unlinked file frees its blocks:
        // that close belongs on the pool.
        out.contents.reset();
        out.error = EAGAIN;
        return out;
    }
    if (!out.access_time_owed) out.fd = Fd();
    return out;
}

void settle_access_time(Fd fd) noexcept {
    struct stat st;
    if (::fstat(fd.get(), &st) == 0) learn_atime_rule(fd.get(), st);
    // Reading one byte writes the access time as reading them all would.
    if (::fcntl(fd.get(), F_SETFL, kReadFlags) != 0) return;
    char byte;
    while (::pread(fd.get(), &byte, 1, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace orvi::content
