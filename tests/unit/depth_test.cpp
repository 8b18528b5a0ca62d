/*
 * Checks how depth_of turns a request's Depth field into a Depth value, running each spelling
 * through both the default matching and the stricter InfinityCase::first_letter mode.
 */
#include "webdav/depth.hpp"

#include <gtest/gtest.h>

namespace orvi::webdav {
namespace {

TEST(DepthOf, ValuesAndSpellings) {
    struct Case {
        const char* value;  // null: no Depth field
        Depth any_case;
        // In this mode only the first letter of "infinity" may vary in case, so "Infinity" passes
        // but "INFINITY" becomes other.
        Depth first_letter;
    };
    const Case cases[] = {
        {nullptr, Depth::absent, Depth::absent},
        {"0", Depth::zero, Depth::zero},
        {"1", Depth::one, Depth::one},
        {"infinity", Depth::infinity, Depth::infinity},
        {"Infinity", Depth::infinity, Depth::infinity},
        {"INFINITY", Depth::infinity, Depth::other},
        {"infinitY", Depth::infinity, Depth::other},
        {"2", Depth::other, Depth::other},
        {" 0", Depth::other, Depth::other},
        {"", Depth::other, Depth::other},
        {"infinite", Depth::other, Depth::other},
    };
    for (const Case& c : cases) {
        http::Request req;
        // A null value adds no field, which keeps absent apart from an empty field, expected as
        // other.
        if (c.value) req.fields.add("Depth", c.value);
        EXPECT_EQ(depth_of(req), c.any_case) << (c.value ? c.value : "(none)");
        EXPECT_EQ(depth_of(req, InfinityCase::first_letter), c.first_letter)
            << (c.value ? c.value : "(none)");
    }
}

}  // namespace
}  // namespace orvi::webdav
