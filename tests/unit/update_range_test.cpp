/*
 * Pins down which values parse_update_range accepts, how it sets kind, first and last for each
 * form, and which values give an empty result.
 */
#include <gtest/gtest.h>

#include "webdav/range.hpp"

namespace orvi::webdav {
namespace {

using Kind = UpdateRange::Kind;

TEST(ParseUpdateRange, Forms) {
    struct Case {
        const char* value;
        Kind kind;
        // A number that the form lacks is expected as 0, so kind must be read first: "bytes=5-"
        // leaves last at 0, while in "bytes=0-" the 0 is a real offset. A suffix keeps its length
        // in last, so "bytes=-3" gives 0 and 3.
        std::uint64_t first, last;
    };
    const Case cases[] = {
        {"append", Kind::append, 0, 0},
        {"bytes=5-9", Kind::from_to, 5, 9},
        {"bytes=5-5", Kind::from_to, 5, 5},
        {"bytes=5-", Kind::from, 5, 0},
        {"bytes=0-", Kind::from, 0, 0},
        {"bytes=-3", Kind::suffix, 0, 3},
        {" bytes=1-2 ", Kind::from_to, 1, 2},
        {"bytes=18446744073709551615-", Kind::from, 18446744073709551615u, 0},
    };
    for (const auto& c : cases) {
        auto r = parse_update_range(c.value);
        // Must be an ASSERT, as the lines below dereference the result.
        ASSERT_TRUE(r) << c.value;
        EXPECT_EQ(r->kind, c.kind) << c.value;
        EXPECT_EQ(r->first, c.first) << c.value;
        EXPECT_EQ(r->last, c.last) << c.value;
    }
}

TEST(ParseUpdateRange, MalformedIsRefused) {
    for (const char* value : {"", "appendx", "prepend", "bytes=", "bytes=-", "bytes=5", "bytes=9-5",
                              "bytes=a-b", "bytes=1-2,3-4", "bytes=--3", "5-9", "bytes 5-9",
                              // An offset past 64 bits cannot be written to.
                              "bytes=18446744073709551616-", "bytes=-99999999999999999999"})
        EXPECT_FALSE(parse_update_range(value)) << value;
}

}  // namespace
}  // namespace orvi::webdav
