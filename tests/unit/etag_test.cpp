/*
 * Checks the entity tag built from a file's stat data: inode, size for a regular file, and
 * modification time in microseconds, each in lower-case hex and joined by dashes. Hand-built stat
 * values make the expected text exact.
 */
#include "webdav/etag.hpp"

#include <gtest/gtest.h>

namespace orvi::webdav {
namespace {

// Everything not set here is zero. The 0644 permission bits are added to each type and do not show
// up in the tag.
struct stat status(ino_t ino, off_t size, mode_t type, time_t sec, long nsec) {
    struct stat st {};
    st.st_ino = ino;
    st.st_size = size;
    st.st_mode = type | 0644;
    st.st_mtim.tv_sec = sec;
    st.st_mtim.tv_nsec = nsec;
    return st;
}

TEST(EntityTag, Forms) {
    struct Case {
        const char* name;
        struct stat st;
        const char* tag;
    };
    // In the first row inode 1234 is 4d2 and size 10 is a.
    const Case cases[] = {
        // 1700000000 s + 123456789 ns = 1700000000123456 us = 0x60a2418202240
        {"regular_file", status(1234, 10, S_IFREG, 1700000000, 123456789), "4d2-a-60a2418202240"},
        // Sub-microsecond parts are dropped, not rounded.
        {"nanoseconds_truncated", status(1234, 10, S_IFREG, 1700000000, 123456999),
         "4d2-a-60a2418202240"},
        // A directory's size does not take part.
        {"directory", status(1234, 4096, S_IFDIR, 1700000000, 123456789), "4d2-60a2418202240"},
        // No leading zeros, and zero itself is "0".
        {"zeros", status(0, 0, S_IFREG, 0, 0), "0-0-0"},
        {"one_microsecond", status(16, 255, S_IFREG, 0, 1000), "10-ff-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entity_tag(c.st), c.tag) << c.name;
        EXPECT_EQ(etag_header(c.st), std::string("\"") + c.tag + "\"") << c.name;
    }
}

TEST(EntityTag, ChangesWithContentsAndTime) {
    const struct stat base = status(7, 100, S_IFREG, 1000, 0);
    const std::string tag = entity_tag(base);
    EXPECT_NE(entity_tag(status(7, 101, S_IFREG, 1000, 0)), tag);
    // 1000 ns is one microsecond, the smallest time step the tag can show.
    EXPECT_NE(entity_tag(status(7, 100, S_IFREG, 1000, 1000)), tag);
    EXPECT_NE(entity_tag(status(8, 100, S_IFREG, 1000, 0)), tag);
}

}  // namespace
}  // namespace orvi::webdav
