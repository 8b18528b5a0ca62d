#include "content/upload_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "content/hidden_file.hpp"
#include "content/name_lock.hpp"
#include "content/temp_mark.hpp"

namespace orvi::content {

namespace {

std::string proc_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file gets its name by linking its /proc entry (linkat with
// AT_EMPTY_PATH would need CAP_DAC_READ_SEARCH); without /proc it cannot.
bool proc_link_usable(int fd) {
    struct stat st;
    return ::fstatat(AT_FDCWD, proc_path(fd).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

ReplacedName inspect_replaced(const RootFs& fs, std::string_view rel, int parent_fd,
                              const std::string& leaf) {
    ReplacedName out;
    out.exists = ::fstatat(parent_fd, leaf.c_str(), &out.st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!out.exists) {
        if (errno != ENOENT) out.error = errno;
        return out;
    }
    if (S_ISLNK(out.st.st_mode)) {
        const int e = fs.stat(rel, out.st);
        if (e == ENOENT)
            out.exists = false, out.dangling = true;
        else if (e)
            out.error = e;
    }
    return out;
}

int UploadFile::create(const Durability& durability, Fd parent, std::string leaf, bool readable) {
    durability_ = durability;
    parent_ = std::move(parent);
    leaf_ = std::move(leaf);
    const int access = readable ? O_RDWR : O_WRONLY;
    int fd = ::openat(parent_.get(), ".", O_TMPFILE | access | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (proc_link_usable(fd)) {
            // Marked only if it gets a hidden name (link_hidden): linked
            // straight to its final name, it never has a temporary's name.
            fd_ = Fd(fd);
            return 0;
        }
        ::close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        // EISDIR, EINVAL: a kernel or file system without O_TMPFILE.
        return errno;
    }
    marked_ = true;
    return create_hidden(parent_.get(), leaf_, access, temp_name_, fd_);
}

int UploadFile::link_hidden() {
    // A replacement has a hidden name for a moment: marked before it.
    if (!marked_) {
        mark_temporary(fd_.get());
        marked_ = true;
    }
    const std::string from = proc_path(fd_.get());
    for (int i = 0;; ++i) {
        std::string name = hidden_name(leaf_);
        if (::linkat(AT_FDCWD, from.c_str(), parent_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_name_ = std::move(name);
            return 0;
        }
        if (errno != EEXIST || i + 1 == kHiddenNameAttempts) return errno;
    }
}

int UploadFile::commit(std::optional<mode_t> mode, bool target_exists, const CommitCheck& check) {
    if (mode && ::fchmod(fd_.get(), *mode) != 0) return errno;
    if (int err = sync_data()) return err;
    // The hidden name a replacement is renamed from is made first, so that
    // only the check and the rename wait for the name's lock.
    if (temp_name_.empty() && target_exists)
        if (int err = link_hidden()) return err;
    {
        const NameLock lock(parent_.get(), leaf_);
        if (check && !check()) return kCheckRefused;
        if (temp_name_.empty()) {
            // Nothing to replace: one link gives the final name (a name that
            // appeared meanwhile is replaced below, as any other).
            const std::string from = proc_path(fd_.get());
            if (::linkat(AT_FDCWD, from.c_str(), parent_.get(), leaf_.c_str(), AT_SYMLINK_FOLLOW) ==
                0)
                committed_ = true;
            else if (errno != EEXIST)
                return errno;
            else if (int err = link_hidden())
                return err;
        }
        if (!committed_) {
            if (::renameat(parent_.get(), temp_name_.c_str(), parent_.get(), leaf_.c_str()) != 0)
                return errno;  // the caller discards, which removes the hidden name
            temp_name_.clear();
            committed_ = true;
        }
    }
    if (marked_) unmark_temporary(fd_.get());
    return sync_name();
}

int UploadFile::commit_new(std::optional<mode_t> mode, const CommitCheck& check) {
    if (mode && ::fchmod(fd_.get(), *mode) != 0) return errno;
    if (int err = sync_data()) return err;
    {
        const NameLock lock(parent_.get(), leaf_);
        if (check && !check()) return kCheckRefused;
        if (temp_name_.empty()) {
            // linkat never replaces: EEXIST when the name is taken.
            const std::string from = proc_path(fd_.get());
            if (::linkat(AT_FDCWD, from.c_str(), parent_.get(), leaf_.c_str(), AT_SYMLINK_FOLLOW) !=
                0)
                return errno;
        } else {
            if (::renameat2(parent_.get(), temp_name_.c_str(), parent_.get(), leaf_.c_str(),
                            RENAME_NOREPLACE) == 0) {
                temp_name_.clear();
            } else if (errno != EINVAL) {
                return errno;
            } else {
                // A file system without RENAME_NOREPLACE: a second hard link
                // refuses a taken name just as well, then the hidden one goes.
                if (::linkat(parent_.get(), temp_name_.c_str(), parent_.get(), leaf_.c_str(), 0) !=
                    0)
                    return errno;
                ::unlinkat(parent_.get(), temp_name_.c_str(), 0);
                temp_name_.clear();
            }
        }
        committed_ = true;
    }
    if (marked_) unmark_temporary(fd_.get());
    return sync_name();
}

void UploadFile::discard() noexcept {
    if (!committed_ && !temp_name_.empty() && parent_) {
        ::unlinkat(parent_.get(), temp_name_.c_str(), 0);
        temp_name_.clear();
    }
    close();
}

void UploadFile::close() noexcept {
    fd_ = Fd();
    parent_ = Fd();
}

}  // namespace orvi::content
