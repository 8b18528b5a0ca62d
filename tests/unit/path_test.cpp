/*
 * Checks the mapping between request targets under /dav and resource paths, in both directions.
 * parse_request_path turns a target into a path and a collection flag, or into an HTTP status, and
 * href_for writes such a pair as an encoded link. The parse helper flattens the variant result
 * into one comparable value, and ok and fails build the expected ones. The last test joins the two
 * directions: a path written by href_for and parsed again must come out unchanged.
 */
#include "webdav/path.hpp"

#include <gtest/gtest.h>

namespace orvi::webdav {
namespace {

// The defaulted comparison covers status, path and flag together, so a failure must carry an empty
// path and a false flag to equal what fails() builds.
struct Parsed {
    int status = 0;  // 0: parsed
    std::string path;
    bool collection = false;

    bool operator==(const Parsed&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints mismatches with it, for example
// "/a/b" collection instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Parsed& p) {
    if (p.status) return os << "status " << p.status;
    return os << '"' << p.path << '"' << (p.collection ? " collection" : "");
}

Parsed parse(std::string_view target) {
    PathResult r = parse_request_path(target);
    // An int in the variant is the error status. Otherwise std::get expects a ResourcePath and
    // would throw for another alternative.
    if (auto* status = std::get_if<int>(&r)) return {*status, {}, false};
    const auto& p = std::get<ResourcePath>(r);
    return {0, p.path, p.collection};
}

Parsed ok(std::string path, bool collection = false) {
    return {0, std::move(path), collection};
}
Parsed fails(int status) {
    return {status, {}, false};
}

TEST(ParseRequestPath, Rules) {
    struct Case {
        const char* name;
        std::string target;
        Parsed expected;
    };
    // The statuses separate three failures: 400 for a malformed target, 403 for climbing above the
    // root, 502 for a path that ends outside /dav. Dot segments resolve on the whole path, prefix
    // included: /dav/a/../../x drops a, then dav, and leaves /x, hence 502, while /dav/../../x has
    // nothing left to drop at its second step, hence 403. Escapes are decoded before this, so
    // %2e%2e climbs and %64av matches the prefix.
    const std::vector<Case> cases = {
        {"prefix_alone", "/dav", ok("/")},
        {"prefix_slash", "/dav/", ok("/", true)},
        {"file", "/dav/a/b", ok("/a/b")},
        {"collection", "/dav/a/b/", ok("/a/b", true)},
        {"encoded_space", "/dav/a%20b", ok("/a b")},
        {"encoded_utf8", "/dav/%C3%A9", ok("/\xC3\xA9")},
        {"lower_case_hex", "/dav/%c3%a9", ok("/\xC3\xA9")},
        {"encoded_percent", "/dav/100%25", ok("/100%")},
        {"raw_space", "/dav/a b", ok("/a b")},
        {"dot_and_empty_segments", "/dav/./a//b", ok("/a/b")},
        {"dot_dot_inside", "/dav/a/../b", ok("/b")},
        {"dot_dot_to_root", "/dav/a/..", ok("/")},
        {"encoded_dot_dot", "/dav/a/%2e%2e/b", ok("/b")},
        {"encoded_prefix", "/%64av/a", ok("/a")},
        {"query_ignored", "/dav/a?x=../..", ok("/a")},
        {"query_with_fragment", "/dav/a?x#y", ok("/a")},
        {"query_after_slash", "/dav/a/?x", ok("/a", true)},
        {"encoded_slash", "/dav/a%2Fb", fails(400)},
        {"encoded_slash_lower", "/dav/a%2fb", fails(400)},
        {"encoded_nul", "/dav/a%00b", fails(400)},
        {"bad_escape", "/dav/%zz", fails(400)},
        {"half_escape", "/dav/a%2", fails(400)},
        {"lone_percent", "/dav/a%", fails(400)},
        {"fragment", "/dav/a#b", fails(400)},
        {"no_leading_slash", "dav/a", fails(400)},
        {"empty", "", fails(400)},
        {"asterisk", "*", fails(400)},
        {"raw_high_byte", "/dav/\xC3\xA9", fails(400)},
        {"del", "/dav/a\x7F", fails(400)},
        {"tab", "/dav/a\tb", fails(400)},
        {"above_the_top", "/dav/../../x", fails(403)},
        {"above_the_top_at_once", "/..", fails(403)},
        {"leaves_the_prefix", "/dav/a/../../x", fails(502)},
        {"prefix_removed", "/dav/..", fails(502)},
        {"longer_first_segment", "/davx", fails(502)},
        {"other_path", "/x", fails(502)},
        {"root", "/", fails(502)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse(c.target), c.expected);
    }
}

// The root is its own parent and has an empty name, so walking upwards settles there. Its child is
// /x, not //x, and a parent is a collection even when reached from a file.
TEST(ResourcePath, ParentNameChild) {
    const ResourcePath root{"/", true};
    const ResourcePath file{"/a/b.txt", false};
    EXPECT_EQ(file.name(), "b.txt");
    EXPECT_EQ(root.name(), "");
    EXPECT_EQ(file.parent().path, "/a");
    EXPECT_TRUE(file.parent().collection);
    EXPECT_EQ(file.parent().parent().path, "/");
    EXPECT_EQ(root.parent().path, "/");
    EXPECT_EQ(root.child("x", false).path, "/x");
    EXPECT_EQ(file.parent().child("c", true).path, "/a/c");
    EXPECT_TRUE(file.parent().child("c", true).collection);
}

TEST(HrefFor, EncodesEachSegment) {
    struct Case {
        const char* path;
        bool collection;
        const char* href;
    };
    // The root keeps its slash whatever the flag says; other paths get a trailing slash only as
    // collections. An ampersand is escaped although a URI path may hold it, while its neighbours
    // such as + and ; pass through.
    const std::vector<Case> cases = {
        {"/", true, "/dav/"},
        {"/", false, "/dav/"},
        {"/a/b", false, "/dav/a/b"},
        {"/a/b", true, "/dav/a/b/"},
        {"/a b", false, "/dav/a%20b"},
        {"/100%", false, "/dav/100%25"},
        {"/a#b?c", false, "/dav/a%23b%3Fc"},
        {"/\xC3\xA9", false, "/dav/%C3%A9"},
        {"/x&y", false, "/dav/x%26y"},
        {"/a\"<>\\", false, "/dav/a%22%3C%3E%5C"},
        {"/Az09-._~!$'()*+,;=:@", false, "/dav/Az09-._~!$'()*+,;=:@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(href_for(c.path, c.collection), c.href);
    }
}

// The PROPFIND writer appends segments to an href it has begun; each byte
// must come out as href_for writes it.
TEST(HrefFor, SegmentEncoderAgrees) {
    for (int c = 1; c < 256; ++c) {
        const std::string seg{'x', char(c), 'y'};
        // href_for takes a slash as a separator between segments, so the two encoders have no
        // common answer for it.
        if (c == '/') continue;
        std::string out = "/dav/";
        append_href_segment(out, seg);
        EXPECT_EQ(out, href_for("/" + seg, false)) << c;
    }
}

TEST(HrefFor, ParsesBackToTheSamePath) {
    // These names break if a step is skipped or done twice: %2F must travel as %252F and be
    // decoded once, ..x is not a parent step, + must not turn into a space, and \xFF\x01 would be
    // refused if sent raw.
    const std::vector<std::string> names = {
        "plain",    "a b", "100%", "a#b",        "a?b", "\xC3\xA9t\xC3\xA9",
        "\xFF\x01", "..x", "%2F",  "semi;colon", "a+b",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        for (bool collection : {false, true}) {
            const std::string path = "/dir/" + name;
            // The trailing slash alone carries the flag through the link.
            EXPECT_EQ(parse(href_for(path, collection)), ok(path, collection));
        }
    }
}

}  // namespace
}  // namespace orvi::webdav
