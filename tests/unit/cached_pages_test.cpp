// Whether a stretch of a file is all in the page cache: what decides that a
// large GET is sent from the connection's thread.
#include "http/cached_pages.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_io.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace orvi::http {
namespace {

constexpr std::uint64_t kSize = 3 * 1024 * 1024 + 100;  // ends inside a page

TEST(CachedPages, FollowsThePageCache) {
    test::TempDir dir("orvi-cached-pages");
    const auto path = dir.path() / "file.bin";
    test::write_file(path, test::random_bytes(kSize, 5));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Before Linux 6.5 the kernel cannot tell, and every stretch counts as
    // not cached (the pool sends it).
    std::uint64_t range[2] = {0, 4096}, counts[5];
    if (::syscall(451, fd, range, counts, 0) != 0 && errno == ENOSYS) {
        ::close(fd);
        GTEST_SKIP() << "no cachestat in this kernel";
    }

    struct Stretch {
        std::uint64_t offset, length;
    };
    const Stretch stretches[] = {{0, kSize}, {0, 1}, {4095, 2}, {kSize - 1, 1}, {kSize, 0}};
    // Just written: every page is cached.
    for (const auto& s : stretches) EXPECT_TRUE(pages_cached(fd, s.offset, s.length)) << s.offset;

    ASSERT_TRUE(test::evict_pages(path));
    for (const auto& s : stretches) {
        if (s.length == 0) continue;  // nothing to read is always at hand
        EXPECT_FALSE(pages_cached(fd, s.offset, s.length)) << s.offset;
    }

    // One page read back: that stretch is cached, the whole file is not.
    char byte;
    ASSERT_EQ(::pread(fd, &byte, 1, 8192), 1);
    EXPECT_TRUE(pages_cached(fd, 8192, 4096));
    EXPECT_FALSE(pages_cached(fd, 0, kSize));
    ::close(fd);
}

}  // namespace
}  // namespace orvi::http
