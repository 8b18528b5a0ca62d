/*
 * Asks the kernel through a raw system call how many pages of a file range are cached, and
 * compares that with the number the range touches. Any failed call answers false.
 */
#include "http/cached_pages.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace orvi::http {

namespace {

// Linux 6.5's cachestat(2); glibc 2.36 has neither a wrapper nor the number.
#ifndef SYS_cachestat
constexpr long kSysCachestat = 451;
#else
constexpr long kSysCachestat = SYS_cachestat;
#endif

struct CachestatRange {
    std::uint64_t off;
    std::uint64_t len;
};

struct Cachestat {
    std::uint64_t nr_cache;
    std::uint64_t nr_dirty;
    std::uint64_t nr_writeback;
    std::uint64_t nr_evicted;
    std::uint64_t nr_recently_evicted;
};

// Cleared the first time the kernel says it has no cachestat.
std::atomic<bool> g_supported{true};

}  // namespace

bool pages_cached(int fd, std::uint64_t offset, std::uint64_t length) noexcept {
    if (length == 0) return true;
    if (!g_supported.load(std::memory_order_relaxed)) return false;
    static const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    const std::uint64_t first = offset / page;
    // Rounds up, so partly covered pages count whole. With 4096-byte pages, offset 5000 and length
    // 4000 give first 1 and end 3: two pages.
    const std::uint64_t end = (offset + length + page - 1) / page;
    CachestatRange range{first * page, (end - first) * page};
    Cachestat stat{};
    if (::syscall(kSysCachestat, fd, &range, &stat, 0) != 0) {
        // Only ENOSYS is remembered; other errors concern this call alone, and later calls still
        // ask.
        if (errno == ENOSYS) g_supported.store(false, std::memory_order_relaxed);
        return false;
    }
    return stat.nr_cache >= end - first;
}

}  // namespace orvi::http
