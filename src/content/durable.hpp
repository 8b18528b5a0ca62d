// Making a change durable: on stable storage before the client is told it
// happened. A new or replaced file needs its data synced before its name is
// given (else a power cut can leave the name with no bytes behind it), then
// the directory that holds the name; a rename needs both directories.
//
// Directory syncs of concurrent requests in one directory are batched (group
// commit): one caller syncs while those arriving meanwhile wait and ride on
// the next sync, which covers every change made before it began. Every call
// blocks: run them on the blocking pool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvi::content {

// A body arriving into a file is handed to the disk in steps of this much,
// so that the sync at its commit finds little left to write.
inline constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;

class Durability {
public:
    // off: nothing is synced (scratch trees, tmpfs); a power cut or a crash
    // of the machine may then lose or empty files answered as stored.
    explicit Durability(bool on = true) noexcept : on_(on), dirs_(on) {}

    bool on() const noexcept { return on_; }
    // The same, with directory syncs left to the caller (a tree copy syncs
    // each directory once, when all its members are in).
    Durability files_only() const noexcept {
        Durability d = *this;
        d.dirs_ = false;
        return d;
    }

    // The data (and the size) of an open regular file: fdatasync.
    int file_data(int fd) const noexcept;
    // After bytes [offset, offset + n) of a file were written in order:
    // starts writing back each whole step they completed, without waiting.
    // Only a head start for file_data(), which still decides.
    void start_writeback(int fd, std::uint64_t offset, std::size_t n) const noexcept;
    // The names in a directory, given by any descriptor of it (O_PATH too).
    int dir(int dir_fd) const noexcept;
    // Both directories of a rename; one sync when they are the same.
    int dirs(int from_dir, int to_dir) const noexcept;
    // Everything of the file system holding the directory `fd`: for a change spread over
    // too many directories to name (a removal that stopped half-way).
    int whole_fs(int fd) const noexcept;
    // The status and extended attributes of a file or directory given by
    // any descriptor of it (O_PATH too): fsync of it opened for reading, or,
    // where it cannot be (no read permission, another kind of file), of
    // every file system.
    int metadata(int fd) const noexcept;

private:
    bool on_;
    bool dirs_;
};

}  // namespace orvi::content
