// Whether a stretch of an open file is all in the page cache, so that
// sending it (sendfile) copies from memory and never waits for the disk.
#pragma once

#include <cstdint>

namespace orvi::http {

// True when every page of [offset, offset + length) of fd is cached. False
// when some are not, or when the kernel cannot tell (no cachestat: before
// Linux 6.5), so callers fall back to the path that may wait.
bool pages_cached(int fd, std::uint64_t offset, std::uint64_t length) noexcept;

}  // namespace orvi::http
