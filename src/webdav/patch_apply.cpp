#include "webdav/patch_apply.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include "content/file_id.hpp"
#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "http/conditional.hpp"
#include "webdav/etag.hpp"

namespace orvi::webdav {

namespace {

// Bytes per pread/pwrite pair where the kernel cannot copy between the files.
constexpr std::size_t kCopyBlock = 1024 * 1024;
// A patch goes into a copy of the file that then replaces it, so a crash
// leaves the old or the new file whole. Where the file system clones
// (FICLONE: XFS, Btrfs) the copy shares the blocks and costs next to
// nothing; elsewhere it is a real copy, made only up to this size: a larger
// file is patched in place (synced, but a crash during the write can leave
// part of the patch in it).
constexpr std::uint64_t kPatchCopyLimit = 64 * 1024 * 1024;
constexpr auto kMaxOffset = std::uint64_t(std::numeric_limits<off_t>::max());

// Where the body starts, or nothing when the range does not fit the file.
std::optional<std::uint64_t> place(const UpdateRange& range, std::uint64_t size,
                                   std::optional<std::uint64_t> length) {
    switch (range.kind) {
        case UpdateRange::Kind::append:
            return size;
        case UpdateRange::Kind::suffix:
            if (range.last > size) return std::nullopt;
            return size - range.last;
        case UpdateRange::Kind::from_to:
            if (length && *length != range.last - range.first + 1) return std::nullopt;
            [[fallthrough]];
        case UpdateRange::Kind::from:
            // No holes: the start lies within the file.
            if (range.first > size) return std::nullopt;
            return range.first;
    }
    return std::nullopt;
}

// Copies len bytes between two files in the kernel where it can, else
// through a buffer. The source was written in full, so a short read is EIO.
int copy_range(int from, std::uint64_t from_off, int to, std::uint64_t to_off, std::uint64_t len) {
    while (len > 0) {
        auto in = loff_t(from_off), out = loff_t(to_off);
        const ssize_t n = ::copy_file_range(from, &in, to, &out, std::size_t(len), 0);
        if (n > 0) {
            from_off += std::uint64_t(n);
            to_off += std::uint64_t(n);
            len -= std::uint64_t(n);
            continue;
        }
        if (n == 0) return EIO;
        if (errno == EINTR) continue;
        // Kernels and file systems that cannot copy between these two files.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return errno;
        break;
    }
    if (len == 0) return 0;
    const std::size_t block = std::size_t(std::min<std::uint64_t>(len, kCopyBlock));
    auto buf = std::make_unique_for_overwrite<char[]>(block);
    while (len > 0) {
        const ssize_t n = ::pread(from, buf.get(), std::size_t(std::min<std::uint64_t>(len, block)),
                                  off_t(from_off));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        if (int e = content::write_all_at(to, {buf.get(), std::size_t(n)}, to_off)) return e;
        from_off += std::uint64_t(n);
        to_off += std::uint64_t(n);
        len -= std::uint64_t(n);
    }
    return 0;
}

// Writes `len` bytes of the body, from `body_off`, at `at` in the file.
int put_body(const StagedBody& body, std::uint64_t body_off, int fd, std::uint64_t at,
             std::uint64_t len) {
    if (body.fd < 0)
        return content::write_all_at(
            fd, body.memory.subspan(std::size_t(body_off), std::size_t(len)), at);
    return copy_range(body.fd, body_off, fd, at, len);
}

// Claims the blocks the file will grow into without changing its size, so
// a full disk shows before a byte is written. File systems that cannot
// reserve say so, and the write itself then finds out.
int reserve(int fd, std::uint64_t from, std::uint64_t len) {
    for (;;) {
        if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(from), off_t(len)) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno == EOPNOTSUPP || errno == ENOSYS) return 0;
        return errno;
    }
}

// The patched copy: cloned (or, up to the limit, copied) from the target,
// the body written into it, then renamed over the target while it is still
// the file that was judged. Nothing when no copy is to be made (a link,
// which is patched where it leads, or a large file without clones).
std::optional<AppliedPatch> patch_copy(const content::RootFs& fs, std::string_view rel,
                                       const PatchTarget& t, const Conditionals& cond,
                                       const StagedBody& body) {
    struct stat name_st;
    if (fs.lstat(rel, name_st) != 0 || !S_ISREG(name_st.st_mode)) return std::nullopt;
    AppliedPatch out;
    content::Fd parent;
    std::string leaf;
    if ((out.error = fs.open_parent(rel, parent, leaf))) return out;
    content::UploadFile copy;
    if ((out.error = copy.create(fs.durability(), std::move(parent), std::move(leaf)))) return out;
    const auto size = std::uint64_t(t.st.st_size);
    if (::ioctl(copy.fd(), FICLONE, t.fd.get()) != 0) {
        if (size > kPatchCopyLimit) return std::nullopt;
        if ((out.error = copy_range(t.fd.get(), 0, copy.fd(), 0, size))) return out;
    }
    if ((out.error = put_body(body, 0, copy.fd(), t.offset, body.size))) return out;
    if (::fstat(copy.fd(), &out.st) != 0) {
        out.error = errno;
        return out;
    }
    // Judged again at the commit: still the file the body was placed in,
    // and still matching the request's conditions.
    const content::CommitCheck check = [&] {
        const content::ReplacedName now =
            content::inspect_replaced(fs, rel, copy.parent_fd(), copy.leaf());
        return !now.error && now.exists && content::id_of(now.st) == content::id_of(t.st) &&
               http::change_permitted(cond, &now.st);
    };
    out.error = copy.commit(t.st.st_mode & 0777, true, check);
    if (out.error == content::kCheckRefused) {
        out.error = 0;
        out.status = 412;
    }
    return out;
}

}  // namespace

PatchTarget open_patch_target(const content::RootFs& fs, std::string_view rel,
                              const UpdateRange& range, std::optional<std::uint64_t> length,
                              const Conditionals& cond) {
    PatchTarget out;
    struct stat& st = out.st;
    if ((out.error = fs.stat(rel, st))) return out;
    if (!S_ISREG(st.st_mode)) {
        out.status = 405;
        return out;
    }
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, open must not
    // wait. Readable too: the copy is cloned or copied from it.
    if ((out.error = fs.open(rel, O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0, out.fd)))
        return out;
    if (::fstat(out.fd.get(), &st) != 0) {
        out.error = errno;
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.status = 405;
        return out;
    }
    const Validators current{entity_tag(st), st.st_mtime};
    if (evaluate_preconditions(cond, &current, false) != Precondition::proceed) {
        out.status = 412;
        return out;
    }
    if (auto at = place(range, std::uint64_t(st.st_size), length))
        out.offset = *at;
    else
        out.status = 416;
    return out;
}

AppliedPatch apply_patch(const content::RootFs& fs, std::string_view rel, const UpdateRange& range,
                         const Conditionals& cond, const StagedBody& body) {
    AppliedPatch out;
    PatchTarget t = open_patch_target(fs, rel, range, body.size, cond);
    if ((out.status = t.status) || (out.error = t.error)) return out;
    const int fd = t.fd.get();
    const auto old_size = std::uint64_t(t.st.st_size);
    if (body.size > kMaxOffset - t.offset) {
        out.error = EFBIG;
        return out;
    }
    if (std::optional<AppliedPatch> copied = patch_copy(fs, rel, t, cond, body)) return *copied;

    const std::uint64_t end = t.offset + body.size;
    // Bytes of the body before `split` overwrite the file, the rest extend it.
    const std::uint64_t split = std::min(old_size, end);

    // The extension goes first: should it fail, cutting the file back to its
    // old size undoes it, and no existing byte has changed yet. Overwriting
    // blocks the file already has needs no new space on most file systems.
    int error = 0;
    bool extended = false;
    if (end > old_size) {
        error = reserve(fd, old_size, end - old_size);
        if (!error) {
            extended = true;
            error = put_body(body, split - t.offset, fd, split, end - split);
        }
    }
    if (!error && split > t.offset) error = put_body(body, 0, fd, t.offset, split - t.offset);
    if (!error) error = fs.durability().file_data(fd);
    if (!error && ::fstat(fd, &out.st) != 0) error = errno;
    if (!error) return out;

    // Undone as far as it can be: the old size, the reserved blocks freed,
    // the old modification time. An I/O error while overwriting can still
    // have changed bytes within the old size.
    if (extended) (void)::ftruncate(fd, off_t(old_size));
    if (end > old_size)
        (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(old_size),
                          off_t(end - old_size));
    const struct timespec times[2] = {{0, UTIME_OMIT}, t.st.st_mtim};
    (void)::futimens(fd, times);
    out.error = error;
    return out;
}

}  // namespace orvi::webdav
