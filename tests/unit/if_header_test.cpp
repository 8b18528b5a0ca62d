// The If header's grammar and its evaluation against stated resources.
#include "webdav/if_header.hpp"

#include <gtest/gtest.h>

namespace orvi::webdav {
namespace {

// Lists are counted over the whole header, not per resource: one after /dav/a and two after /dav/b
// make 3. For invalid values the count is not looked at, as the parser returns no lists.
TEST(IfHeader, Grammar) {
    struct Case {
        const char* value;
        bool valid;
        std::size_t lists;
    };
    const Case cases[] = {
        {"(<opaquetoken:a>)", true, 1},
        {"(<opaquetoken:a> [\"e1\"]) (Not <DAV:no-lock>)", true, 2},
        {"( Not  [W/\"weak\"] )", true, 1},
        {"([\"has ] inside\"])", true, 1},
        {"</dav/a> (<opaquetoken:a>) </dav/b> ([\"e\"]) (Not [\"f\"])", true, 3},
        {"<http://host:8080/dav/a> (<opaquetoken:a>)", true, 1},
        {"", false, 0},
        {"()", false, 0},
        {"(<opaquetoken:a>", false, 0},
        {"(opaquetoken:a)", false, 0},
        {"(Not)", false, 0},
        {"([e])", false, 0},  // an entity tag is quoted
        {"</dav/a>", false, 0},
        {"junk (<opaquetoken:a>)", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto lists = parse_if_header(c.value);
        ASSERT_EQ(lists.has_value(), c.valid);
        if (lists) {
            EXPECT_EQ(lists->size(), c.lists);
        }
    }
    // The tag loses its host, the /dav prefix and the trailing slash, and %20 is decoded, which
    // leaves "/a b".
    auto tagged = parse_if_header("<http://host/dav/a%20b/> (<opaquetoken:a>) (Not <x:y>)");
    ASSERT_TRUE(tagged);
    // The second list has no tag of its own and takes over the one before it.
    EXPECT_EQ((*tagged)[1].resource, "/a b");
    // The token under Not is left out: naming it there does not submit it.
    EXPECT_EQ(submitted_tokens(*tagged), std::vector<std::string>{"opaquetoken:a"});
    // Both lists speak of the same resource, which is returned once. The request path "/req" does
    // not appear, because no list is untagged.
    EXPECT_EQ(if_header_resources(*tagged, "/req"), std::vector<std::string>{"/a b"});
}

TEST(IfHeader, Evaluation) {
    // /f exists with tag "e1" under lock opaquetoken:L; /gone does not exist.
    IfContext context{"/f",
                      [](const std::string& p) {
                          // Any path but /f gets the default state, which stands for a resource
                          // that does not exist.
                          return p == "/f" ? IfResourceState{true, "\"e1\""} : IfResourceState{};
                      },
                      [](const std::string& token, const std::string& p) {
                          // The lock reaches /gone as well, so a token can match there although no
                          // entity tag does.
                          return token == "opaquetoken:L" && (p == "/f" || p == "/gone");
                      }};
    struct Case {
        const char* value;
        bool holds;
    };
    // Lists without a tag are judged against /f, the context's own path. The lookup above knows a
    // single token, so DAV:no-lock is never held and its negation holds even for /elsewhere/x,
    // outside /dav.
    const Case cases[] = {
        {"(<opaquetoken:L>)", true},
        {"(<opaquetoken:other>)", false},
        {"(Not <opaquetoken:other>)", true},
        {"([\"e1\"])", true},
        {"([W/\"e1\"])", true},  // weak comparison
        {"([\"e2\"])", false},
        {"(<opaquetoken:L> [\"e2\"])", false},   // a list is a conjunction
        {"([\"e2\"]) (<opaquetoken:L>)", true},  // lists are a disjunction
        {"(<DAV:no-lock>)", false},
        {"(Not <DAV:no-lock>)", true},
        {"</dav/gone> ([\"e1\"])", false},  // unmapped: no entity tag
        {"</dav/gone> (Not [\"e1\"])", true},
        {"</dav/gone> (<opaquetoken:L>)", true},  // a token reaches unmapped names in its scope
        {"</elsewhere/x> (Not <DAV:no-lock>)", true},
        {"</elsewhere/x> (<opaquetoken:L>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        auto lists = parse_if_header(c.value);
        ASSERT_TRUE(lists);
        EXPECT_EQ(if_header_holds(*lists, context), c.holds);
    }
}

}  // namespace
}  // namespace orvi::webdav
