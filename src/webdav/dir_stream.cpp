/*
 * Walks a directory tree depth first and hands each member's status to a sink, pausing whenever
 * the sink asks. The open directories form a stack of frames, each with its stream, its path
 * beneath the root and its href, so a later step resumes where the last one stopped. Members are
 * looked up relative to the open directory, and links are then resolved through the root.
 */
#include "webdav/dir_stream.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "content/temp_mark.hpp"
#include "webdav/path.hpp"

namespace orvi::webdav {

namespace {

struct timespec to_timespec(const struct statx_timestamp& t) {
    struct timespec ts {};
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

}  // namespace

int stat_resource(int dir, const char* name, int flags, ResourceInfo& out) {
    struct statx stx {};
    // One call gives the usual status and, where the file system keeps it,
    // the creation time that struct stat has no field for.
    if (::statx(dir, name, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) !=
        0)
        return errno;
    struct stat& st = out.st;
    // Cleared first because statx fills only the fields set below; the rest, such as st_rdev, stay
    // zero.
    st = {};
    st.st_dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    st.st_ino = stx.stx_ino;
    st.st_mode = stx.stx_mode;
    st.st_nlink = stx.stx_nlink;
    st.st_uid = stx.stx_uid;
    st.st_gid = stx.stx_gid;
    st.st_size = off_t(stx.stx_size);
    st.st_blksize = blksize_t(stx.stx_blksize);
    st.st_blocks = blkcnt_t(stx.stx_blocks);
    st.st_atim = to_timespec(stx.stx_atime);
    st.st_mtim = to_timespec(stx.stx_mtime);
    st.st_ctim = to_timespec(stx.stx_ctime);
    out.collection = S_ISDIR(st.st_mode);
    out.has_mtime = (stx.stx_mask & STATX_MTIME) != 0;
    // The caller may reuse the object, so an earlier member's creation time must not survive where
    // this file system reports none.
    out.birth.reset();
    if (stx.stx_mask & STATX_BTIME) out.birth = to_timespec(stx.stx_btime);
    return 0;
}

bool stat_member(const content::RootFs& fs, int dir, std::string_view rel, const char* name,
                 ResourceInfo& info, bool& link, std::string& scratch) {
    if (stat_resource(dir, name, AT_SYMLINK_NOFOLLOW, info) != 0) return false;
    link = S_ISLNK(info.st.st_mode);
    if (!link) return true;
    // A link is described by its target, while the link flag still tells the caller that it was
    // one. The target is opened by its path through fs, and its status is read from that
    // descriptor, so both concern the same file. A dangling link makes the member fail.
    scratch = rel;
    scratch += '/';
    scratch += name;
    content::Fd target;
    if (fs.open(scratch, O_PATH, 0, target) != 0) return false;
    return stat_resource(target.get(), "", AT_EMPTY_PATH, info) == 0;
}

TreeWalker::TreeWalker(const content::RootFs& fs, content::Fd dir, std::string_view rel,
                       std::string href)
    : fs_(fs) {
    frames_.reserve(kMaxOpenDirs);
    // The root's path becomes empty so that adding a slash and a name gives /docs, not //docs. A
    // failure here is kept and returned by the first step.
    error_ = push(std::move(dir), rel == "/" ? std::string() : std::string(rel), std::move(href));
}

int TreeWalker::push(content::Fd fd, std::string rel, std::string href) {
    DIR* d = ::fdopendir(fd.get());
    if (!d) return errno;
    fd.release();  // closedir closes it
    frames_.push_back(
        {std::unique_ptr<DIR, content::DirCloser>(d), std::move(rel), std::move(href)});
    return 0;
}

// Returns 0 both when the sink pauses the walk and when it is finished; only in the second case is
// the stack empty. An error drops the remaining frames.
int TreeWalker::step(MemberSink& sink) {
    if (error_) {
        frames_.clear();
        return error_;
    }
    while (!frames_.empty()) {
        Frame& f = frames_.back();
        // A null from readdir means either the end or a failure, and only errno tells them apart.
        // It is saved before the pop, since closing the stream may change it.
        errno = 0;
        const dirent* e = ::readdir(f.dir.get());
        if (!e) {
            const int err = errno;
            frames_.pop_back();
            if (err) {
                frames_.clear();
                return err;
            }
            continue;
        }
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        // The server's own temporary files are never shown.
        if (content::is_temporary(::dirfd(f.dir.get()), e->d_name)) continue;

        ResourceInfo info;
        bool link = false;
        if (!stat_member(fs_, ::dirfd(f.dir.get()), f.rel, e->d_name, info, link, scratch_))
            continue;
        info.name = name;
        const bool more = sink.add(f.href, info);

        // A link to a directory counts as a collection but is not entered, so links cannot make
        // the walk loop. At kMaxOpenDirs frames, deeper directories are reported without their
        // members.
        if (info.collection && !link && frames_.size() < kMaxOpenDirs) {
            // O_NOFOLLOW: a link swapped in since the status was read is not
            // followed. A member that cannot be opened is reported, not
            // descended into.
            const int fd = ::openat(::dirfd(f.dir.get()), e->d_name,
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                std::string rel = f.rel + '/' + std::string(name);
                std::string href = f.href;
                append_href_segment(href, name);
                href += '/';
                push(content::Fd(fd), std::move(rel), std::move(href));  // `f` is stale from here
            }
        }
        // Checked after the descent: the sink has already been given this member, so the next step
        // must start inside it rather than skip its contents.
        if (!more) return 0;
    }
    return 0;
}

}  // namespace orvi::webdav
