#include "content/durable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

#include "content/fd.hpp"
#include "content/file_id.hpp"

namespace orvi::content {

namespace {

int retry_eintr(int (*call)(int), int fd) noexcept {
    for (;;) {
        if (call(fd) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// One directory's batch. Tickets are handed out in order; a sync that
// began after ticket t was taken covers t, so a caller waits until a sync
// that started after its own ticket has ended. At most one sync per
// directory runs at once; the entry goes when nobody waits for it, so the
// table holds no more entries than there are callers (pool threads).
struct Pending {
    std::uint64_t issued = 0;     // the last ticket handed out
    std::uint64_t covered = 0;    // tickets up to this one are synced
    std::uint64_t failed_to = 0;  // tickets up to this one saw `error`
    int error = 0;
    bool syncing = false;
    int users = 0;
    std::condition_variable done;
};

std::mutex table_mutex;
std::map<FileId, Pending> table;

// fsync and syncfs refuse an O_PATH descriptor: open the directory itself.
int on_dir(int dir_fd, int (*call)(int)) noexcept {
    const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const Fd owned(fd);
    return retry_eintr(call, fd);
}

int group_sync(int dir_fd) noexcept {
    struct stat st;
    if (::fstat(dir_fd, &st) != 0) return errno;
    std::unique_lock lock(table_mutex);
    Pending& p = table[id_of(st)];
    ++p.users;
    const std::uint64_t ticket = ++p.issued;
    int result = 0;
    for (;;) {
        if (p.covered >= ticket) {
            result = ticket <= p.failed_to ? p.error : 0;
            break;
        }
        if (p.syncing) {
            p.done.wait(lock);
            continue;
        }
        // This sync covers every ticket issued so far.
        const std::uint64_t upto = p.issued;
        p.syncing = true;
        lock.unlock();
        const int err = on_dir(dir_fd, ::fsync);
        lock.lock();
        p.syncing = false;
        p.covered = upto;
        if (err) {
            p.error = err;
            p.failed_to = upto;
        }
        p.done.notify_all();
    }
    if (--p.users == 0) table.erase(id_of(st));
    return result;
}

}  // namespace

int Durability::whole_fs(int fd) const noexcept {
    return dirs_ ? on_dir(fd, ::syncfs) : 0;
}

int Durability::metadata(int fd) const noexcept {
    if (!on_) return 0;
    struct stat st;
    if (::fstat(fd, &st) != 0) return errno;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        // An O_PATH descriptor cannot be synced; its /proc name opens the
        // very file it resolved, without resolving a path again.
        char name[32];
        std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
        const int opened = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened >= 0) {
            const Fd owned(opened);
            return retry_eintr(::fsync, opened);
        }
    }
    ::sync();
    return 0;
}

int Durability::file_data(int fd) const noexcept {
    return on_ ? retry_eintr(::fdatasync, fd) : 0;
}

void Durability::start_writeback(int fd, std::uint64_t offset, std::size_t n) const noexcept {
    if (!on_) return;
    const std::uint64_t from = offset / kWritebackStep * kWritebackStep;
    const std::uint64_t to = (offset + n) / kWritebackStep * kWritebackStep;
    // A hint: a file system without it loses nothing.
    if (to > from)
        (void)::sync_file_range(fd, off64_t(from), off64_t(to - from), SYNC_FILE_RANGE_WRITE);
}

int Durability::dir(int dir_fd) const noexcept {
    return dirs_ ? group_sync(dir_fd) : 0;
}

int Durability::dirs(int from_dir, int to_dir) const noexcept {
    if (!dirs_) return 0;
    struct stat a, b;
    if (::fstat(from_dir, &a) != 0 || ::fstat(to_dir, &b) != 0) return errno;
    if (int err = group_sync(to_dir)) return err;
    return id_of(a) == id_of(b) ? 0 : group_sync(from_dir);
}

}  // namespace orvi::content
