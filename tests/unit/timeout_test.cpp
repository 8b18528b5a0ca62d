/*
 * Checks how a lock's timeout header becomes a number of seconds: the first entry in a known form
 * decides, unusable ones are skipped, and the result is limited to the cap the caller passes.
 */
#include "webdav/timeout.hpp"

#include <gtest/gtest.h>

namespace orvi::webdav {
namespace {

constexpr unsigned kCap = 120;

TEST(LockTimeout, FirstUsableEntryCappedAtTheLimit) {
    struct Case {
        const char* header;
        unsigned seconds;
    };
    // The value 4294967296 is 2^32 and would wrap to 0 in 32 bits, so a number too large must give
    // the cap. Zero itself is a usable value and stays 0.
    const Case cases[] = {
        {"", kCap},  // no header
        {"Second-60", 60},
        {"Second-119", 119},
        {"Second-120", 120},
        {"Second-121", kCap},
        {"Second-3600", kCap},
        {"Second-0", 0},
        {"Second-00045", 45},
        {"Second-4294967296", kCap},
        {"Second-99999999999999999999", kCap},
        {"Infinite", kCap},
        {"second-30", 30},
        {"INFINITE", kCap},
        // The first entry in a known form wins.
        {"Infinite, Second-30", kCap},
        {"Second-30, Infinite", 30},
        {"Second-30,Second-10", 30},
        {" \tSecond-45 , Infinite", 45},
        {"Extended-5, Second-10", 10},
        {"Second-abc, Second-20", 20},
        // Nothing usable.
        {"Second-abc", kCap},
        {"Second-", kCap},
        {"Second--5", kCap},
        {"Second-+5", kCap},
        {"Second-1.5", kCap},
        {"Second- 5", kCap},
        {"60", kCap},
        {",", kCap},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lock_timeout_seconds(c.header, kCap), c.seconds) << c.header;
}

// A cap other than kCap shows that 120 is not built in: with 10, a request for 11 gives 10 and one
// for 9 stays 9.
TEST(LockTimeout, CapIsTheCallersLimit) {
    EXPECT_EQ(lock_timeout_seconds("Second-11", 10), 10u);
    EXPECT_EQ(lock_timeout_seconds("Infinite", 10), 10u);
    EXPECT_EQ(lock_timeout_seconds("", 10), 10u);
    EXPECT_EQ(lock_timeout_seconds("Second-9", 10), 9u);
}

}  // namespace
}  // namespace orvi::webdav
