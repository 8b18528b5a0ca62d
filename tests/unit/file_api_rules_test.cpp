// The two rules the editor's file endpoints apply before touching the disk:
// which content path a query names, and whether a request comes from the
// server's own pages.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fileapi/browser_guard.hpp"
#include "fileapi/query_path.hpp"
#include "http/message.hpp"

namespace orvi::fileapi {
namespace {

// --- The path parameter ---

struct QueryCase {
    const char* name;
    std::string query;
    std::optional<std::string> path;  // nullopt: refused
};
void PrintTo(const QueryCase& c, std::ostream* os) {
    *os << c.name;
}

class QueryPath : public testing::TestWithParam<QueryCase> {};

TEST_P(QueryPath, NamesTheContentPath) {
    const QueryCase& c = GetParam();
    const auto got = content_path_from_query(c.query);
    ASSERT_EQ(got.has_value(), c.path.has_value()) << (got ? got->path : "refused");
    if (!got) return;
    EXPECT_EQ(got->path, *c.path);
    EXPECT_EQ(got->is_root(), c.path->empty());
    EXPECT_EQ(got->resource(), "/" + *c.path);
}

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

TEST(ContentPathChild, JoinsBelowTheRootAndBelowADirectory) {
    EXPECT_EQ(ContentPath{}.child("a.md"), "a.md");
    EXPECT_EQ(ContentPath{"docs/2024"}.child("a.md"), "docs/2024/a.md");
}

// --- The browser checks ---

using FieldList = std::vector<std::pair<std::string, std::string>>;

http::Fields fields_of(const FieldList& list) {
    http::Fields out;
    for (const auto& [name, value] : list) out.add(name, value);
    return out;
}

struct OriginCase {
    const char* name;
    FieldList fields;
    bool own;
};
void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(OwnOrigin, Decides) {
    EXPECT_EQ(from_own_origin(fields_of(GetParam().fields)), GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Host, OwnOrigin,
    testing::Values(
        OriginCase{"ipv4", {{"Host", "127.0.0.1"}}, true},
        OriginCase{"ipv4_port", {{"Host", "127.0.0.1:8080"}}, true},
        OriginCase{"localhost", {{"Host", "localhost"}}, true},
        OriginCase{"localhost_any_case_port", {{"Host", "LOCALHOST:1"}}, true},
        OriginCase{"ipv6", {{"Host", "[::1]"}}, true},
        OriginCase{"ipv6_port", {{"Host", "[::1]:8080"}}, true}, OriginCase{"missing", {}, false},
        OriginCase{"empty", {{"Host", ""}}, false},
        OriginCase{"port_only", {{"Host", ":8080"}}, false},
        OriginCase{"foreign", {{"Host", "evil.com"}}, false},
        OriginCase{"foreign_port", {{"Host", "evil.com:8080"}}, false},
        // Names a rebinding site would send.
        OriginCase{"loopback_prefix", {{"Host", "127.0.0.1.evil.com"}}, false},
        OriginCase{"localhost_prefix", {{"Host", "localhost.evil"}}, false},
        OriginCase{"localhost_suffix", {{"Host", "evil-localhost"}}, false},
        OriginCase{"other_loopback_address", {{"Host", "127.0.0.2"}}, false},
        OriginCase{"ipv6_unbracketed", {{"Host", "::1"}}, false},
        OriginCase{"ipv6_trailing_text", {{"Host", "[::1]x"}}, false},
        OriginCase{"ipv6_other_address", {{"Host", "[::2]:8080"}}, false},
        OriginCase{"port_with_letters", {{"Host", "127.0.0.1:80a"}}, false},
        OriginCase{"two_ports", {{"Host", "127.0.0.1:80:80"}}, false},
        OriginCase{"two_fields", {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}}, false},
        OriginCase{"two_fields_one_foreign", {{"Host", "127.0.0.1"}, {"Host", "evil.com"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Origin, OwnOrigin,
    testing::Values(
        OriginCase{
            "equal", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}}, true},
        OriginCase{
            "equal_without_port", {{"Host", "localhost"}, {"Origin", "http://localhost"}}, true},
        OriginCase{"equal_ipv6", {{"Host", "[::1]:8080"}, {"Origin", "http://[::1]:8080"}}, true},
        // Scheme and host name are compared without regard to case.
        OriginCase{
            "other_case", {{"Host", "localhost:8080"}, {"Origin", "HTTP://LocalHost:8080"}}, true},
        OriginCase{"foreign", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.com"}}, false},
        OriginCase{"null", {{"Host", "127.0.0.1:8080"}, {"Origin", "null"}}, false},
        OriginCase{"empty", {{"Host", "127.0.0.1:8080"}, {"Origin", ""}}, false},
        OriginCase{
            "https", {{"Host", "127.0.0.1:8080"}, {"Origin", "https://127.0.0.1:8080"}}, false},
        OriginCase{
            "other_port", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8081"}}, false},
        OriginCase{
            "port_missing", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1"}}, false},
        OriginCase{"other_loopback_name",
                   {{"Host", "127.0.0.1:8080"}, {"Origin", "http://localhost:8080"}},
                   false},
        OriginCase{
            "longer", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080/"}}, false},
        OriginCase{"prefix_of_a_foreign_name",
                   {{"Host", "127.0.0.1"}, {"Origin", "http://127.0.0.1.evil.com"}},
                   false},
        OriginCase{"two_fields",
                   {{"Host", "127.0.0.1:8080"},
                    {"Origin", "http://127.0.0.1:8080"},
                    {"Origin", "http://127.0.0.1:8080"}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FetchSite, OwnOrigin,
    testing::Values(
        OriginCase{
            "cross_site", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "cross-site"}}, false},
        OriginCase{
            "same_site", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-site"}}, false},
        OriginCase{"cross_site_any_case",
                   {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "Cross-Site"}},
                   false},
        OriginCase{
            "same_origin", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-origin"}}, true},
        // Typed into the address bar or opened from a bookmark.
        OriginCase{"none", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "none"}}, true},
        // A same-origin Origin does not excuse a cross-site fetch.
        OriginCase{"cross_site_with_own_origin",
                   {{"Host", "127.0.0.1:8080"},
                    {"Origin", "http://127.0.0.1:8080"},
                    {"Sec-Fetch-Site", "cross-site"}},
                   false},
        OriginCase{"same_origin_with_foreign_origin",
                   {{"Host", "127.0.0.1:8080"},
                    {"Origin", "http://evil.com"},
                    {"Sec-Fetch-Site", "same-origin"}},
                   false},
        OriginCase{"same_origin_with_foreign_host",
                   {{"Host", "evil.com"}, {"Sec-Fetch-Site", "same-origin"}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvi::fileapi
