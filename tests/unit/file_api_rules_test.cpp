// Which content path the query of the editor's file endpoints names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fileapi/query_path.hpp"

namespace orvi::fileapi {
namespace {

// --- The path parameter ---

struct QueryCase {
    const char* name;
    // The raw query text without a leading "?", still percent-encoded.
    std::string query;
    // An empty string is a valid answer, meaning the content root, and must not be confused with
    // nullopt.
    std::optional<std::string> path;  // nullopt: refused
};
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryPath : public testing::TestWithParam<QueryCase> {};

// One body serves both suites. Acceptance is compared first, so a path wrongly refused or wrongly
// accepted stops the test before got is dereferenced.
TEST_P(QueryPath, NamesTheContentPath) {
    const QueryCase& c = GetParam();
    const auto got = content_path_from_query(c.query);
    ASSERT_EQ(got.has_value(), c.path.has_value()) << (got ? got->path : "refused");
    // Refused rows end here, as there is no path to inspect.
    if (!got) return;
    EXPECT_EQ(got->path, *c.path);
    EXPECT_EQ(got->is_root(), c.path->empty());
    // The path never starts with a slash, so the resource is "/" plus the path, and the root
    // becomes "/".
    EXPECT_EQ(got->resource(), "/" + *c.path);
}

// Decoding comes before splitting into segments, so an encoded slash separates like a plain one:
// "%2F%2F" becomes "//", whose empty segments are dropped, leaving the root. "+" is not turned
// into a space as form decoding would do. The first parameter named exactly "path" decides, so a
// malformed later one does no harm.
INSTANTIATE_TEST_SUITE_P(
    Accepted, QueryPath,
    testing::Values(QueryCase{"no_query", "", ""}, QueryCase{"no_path_parameter", "x=1", ""},
                    QueryCase{"name_without_value", "path", ""},
                    QueryCase{"empty_value", "path=", ""},
                    QueryCase{"only_slashes", "path=%2F%2F", ""},
                    QueryCase{"only_dot", "path=.", ""},
                    QueryCase{"plain", "path=notes.md", "notes.md"},
                    QueryCase{"nested", "path=a/b/c.md", "a/b/c.md"},
                    QueryCase{"percent_decoded", "path=my%20notes%2Fdraft.md", "my notes/draft.md"},
                    QueryCase{"upper_and_lower_hex", "path=%c3%A9t%C3%a9", "\xC3\xA9t\xC3\xA9"},
                    QueryCase{"plus_stays_plus", "path=a+b.md", "a+b.md"},
                    QueryCase{"encoded_plus", "path=a%2Bb", "a+b"},
                    QueryCase{"empty_segments_dropped", "path=a//b/", "a/b"},
                    QueryCase{"leading_slash", "path=/a/b", "a/b"},
                    QueryCase{"dot_segments_dropped", "path=./a/./b", "a/b"},
                    QueryCase{"encoded_dot_segment", "path=a/%2e/b", "a/b"},
                    // Only a whole ".." segment climbs.
                    QueryCase{"dots_inside_names", "path=..a/b..", "..a/b.."},
                    QueryCase{"three_dots", "path=...", "..."},
                    QueryCase{"first_parameter_wins", "path=a&path=..", "a"},
                    QueryCase{"later_bad_parameter_ignored", "path=a&path=%zz", "a"},
                    QueryCase{"among_others", "mode=edit&path=a.md&x=1", "a.md"},
                    QueryCase{"similar_names_skipped", "xpath=..&path_=..&path=b", "b"},
                    QueryCase{"empty_pairs", "&&path=c&", "c"},
                    QueryCase{"equals_inside_value", "path=a=b", "a=b"}),
    [](const auto& info) { return std::string(info.param.name); });

// A ".." segment is refused even where it would stay inside the root: "a/../b" does not become
// "b". The test applies to decoded text, so "a%2F..%2Fb" is refused as well. A NUL byte or an
// incomplete or non-hex escape refuses the whole query instead of being kept literally.
INSTANTIATE_TEST_SUITE_P(
    Refused, QueryPath,
    testing::Values(QueryCase{"dot_dot", "path=..", std::nullopt},
                    QueryCase{"dot_dot_below", "path=a/../b", std::nullopt},
                    QueryCase{"dot_dot_trailing", "path=a/..", std::nullopt},
                    QueryCase{"encoded_dot_dot", "path=%2e%2e", std::nullopt},
                    QueryCase{"encoded_dot_dot_slash", "path=%2E%2e%2fetc", std::nullopt},
                    QueryCase{"encoded_slash_before_dot_dot", "path=a%2F..%2Fb", std::nullopt},
                    QueryCase{"nul", "path=%00", std::nullopt},
                    QueryCase{"nul_inside", "path=a%00.md", std::nullopt},
                    QueryCase{"lone_percent", "path=%", std::nullopt},
                    QueryCase{"one_hex_digit", "path=%4", std::nullopt},
                    QueryCase{"one_hex_digit_inside", "path=a%4/b", std::nullopt},
                    QueryCase{"not_hex", "path=%zz", std::nullopt},
                    QueryCase{"percent_at_end", "path=a%", std::nullopt},
                    QueryCase{"after_other_parameters", "x=1&path=..&y=2", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The root is the empty path, so joining must leave out the slash there; otherwise the child would
// be "/a.md", which is not a relative content path.
TEST(ContentPathChild, JoinsBelowTheRootAndBelowADirectory) {
    EXPECT_EQ(ContentPath{}.child("a.md"), "a.md");
    EXPECT_EQ(ContentPath{"docs/2024"}.child("a.md"), "docs/2024/a.md");
}

}  // namespace
}  // namespace orvi::fileapi
