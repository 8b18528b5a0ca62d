// Opening a file to send it: what the name leads to, a descriptor for a
// regular file, and the bytes of a small one. The WebDAV GET and the editor's
// file read share it.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "content/fd.hpp"
#include "content/root_fs.hpp"

namespace orvi::content {

enum class Wait {
    allowed,  // on the blocking pool
    // On the connection thread: every step is answered from the kernel's
    // caches (lookup, status, page cache) or the whole open fails with
    // EAGAIN, and the caller repeats it with Wait::allowed on the pool.
    never,
};

struct ReadableFile {
    // An errno value. With Wait::never, EAGAIN means only that the caches
    // could not answer; `fd` may then still be open, and goes to the pool
    // with the retry (closing it may be what frees an unlinked file).
    int error = 0;
    // Of what the name leads to (links inside the root followed); for a
    // regular file, of the open descriptor, so that what is sent and what
    // the headers describe belong to the same file.
    struct stat st {};
    Fd fd;  // a regular file open for reading, unless `contents` holds it all
    std::optional<std::string> contents;  // the whole file, when at most *read_limit bytes
    // Read without writing its access time (O_NOATIME), which the read was
    // due to write: `fd` stays open for settle_access_time on the pool.
    bool access_time_owed = false;
};

// Nothing but a regular file is opened (status first), and that with
// O_NONBLOCK, in case the name turns into a FIFO meanwhile. A file whose size
// changes while it is read is left to the descriptor. Without read_limit
// nothing is read (HEAD).
//
// With defer_access_time, a read on the connection thread that would write
// the access time (a file changed since it was last read) still answers
// from the caches when this process owns the file: the read leaves the
// access time alone and the caller owes it (access_time_owed).
ReadableFile open_readable(const RootFs& fs, std::string_view rel,
                           std::optional<std::uint64_t> read_limit, Wait wait,
                           bool defer_access_time = false);

// Writes the access time a read of `fd` would have written, as a read on the
// pool does, then closes it. May wait for the disk.
void settle_access_time(Fd fd) noexcept;

// Whether a Wait::never open needs no second try on the pool: it succeeded,
// or the cached lookup found the name missing. Only a local root is looked
// up from the caches, and there a cached negative entry is as sure as a
// positive one, so a 404 never queues behind data work.
inline bool settled_from_caches(const ReadableFile& file) noexcept {
    return file.error == 0 || file.error == ENOENT || file.error == ENOTDIR;
}

}  // namespace orvi::content
