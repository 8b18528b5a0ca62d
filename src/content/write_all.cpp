/*
 * Writes a span at a fixed offset with positioned writes, so the descriptor's own file position is
 * neither used nor moved.
 */
#include "content/write_all.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace orvi::content {

int write_all_at(int fd, std::span<const char> data, std::uint64_t offset) noexcept {
    while (!data.empty()) {
        ssize_t n = ::pwrite(fd, data.data(), data.size(), off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // After a short write both advance: 10 bytes at offset 100 with 4 written leave 6 at 104.
        data = data.subspan(std::size_t(n));
        offset += std::uint64_t(n);
    }
    return 0;
}

}  // namespace orvi::content
