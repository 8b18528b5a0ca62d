/*
 * Flushes a file, asks the kernel to drop its pages, then maps it and queries residency to see
 * whether the request took effect, repeating both until nothing is resident or 200 attempts are
 * spent. When residency cannot be determined the check answers resident, so evict_pages does not
 * report success on a doubtful result.
 */
#include "support/page_cache.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace orvi::test {
namespace {

// Whether any page of the open file is in the page cache.
bool any_page_resident(int fd, off_t size) {
    // mmap rejects a zero length, which would count as resident below.
    if (size == 0) return false;
    void* map = ::mmap(nullptr, std::size_t(size), PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return true;
    const long page = ::sysconf(_SC_PAGESIZE);
    // Rounded up: with 4096-byte pages, 4097 bytes need two entries.
    std::vector<unsigned char> resident((std::size_t(size) + std::size_t(page) - 1) /
                                        std::size_t(page));
    const bool known = ::mincore(map, std::size_t(size), resident.data()) == 0;
    ::munmap(map, std::size_t(size));
    if (!known) return true;
    for (unsigned char r : resident) {
        if (r & 1) return true;
    }
    return false;
}

}  // namespace

bool evict_pages(const std::filesystem::path& p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool evicted = false;
    // Dirty pages survive the advice, so they are written out first.
    if (::fstat(fd, &st) == 0 && ::fdatasync(fd) == 0) {
        for (int attempt = 0; attempt < 200 && !evicted; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) break;
            evicted = !any_page_resident(fd, st.st_size);
        }
    }
    ::close(fd);
    return evicted;
}

}  // namespace orvi::test
