/*
 * Checks how conditional request headers are parsed and then weighed against a resource's current
 * entity tag and modification time. Most tests walk a table and print the row's value or name on
 * failure, so one bad row does not hide the rest. Header texts become a Conditionals, either
 * through when() or from real fields through conditionals_from, and evaluate_preconditions turns
 * that and the current validators into proceed, not_modified or failed. The tests share only
 * constants and can run in any order.
 */
#include "webdav/conditional.hpp"

#include <gtest/gtest.h>

namespace orvi::webdav {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t kNov94 = 784111777;

// Flattens a parse result into text so that the table can state its expectation as a plain string.
// The empty optional must be ruled out first, because the later lines dereference it.
std::string describe(const std::optional<TagList>& list) {
    if (!list) return "invalid";
    if (list->any) return "*";
    std::string out;
    for (const auto& t : list->tags) {
        if (!out.empty()) out += ' ';
        // The parentheses are needed: + binds tighter than ?:, so without them a weak tag would
        // come out as "W/" with its text lost.
        out += (t.weak ? "W/" : "") + t.opaque;
    }
    return out;
}

TEST(ParseTagList, Lists) {
    struct Case {
        const char* value;
        const char* parsed;
    };
    const Case cases[] = {
        {"\"abc\"", "abc"},
        {"W/\"abc\"", "W/abc"},
        {"\"a\", W/\"b\",\"c\"", "a W/b c"},
        {"  \"a\"  ", "a"},
        {"\"a\",,\"b\",", "a b"},  // empty list elements are allowed
        {"\"\"", ""},              // an empty opaque tag is still a tag
        {"\"a,b\"", "a,b"},        // a comma inside the quotes belongs to the tag
        {"*", "*"},
        {" * ", "*"},
        // Without quotes, as the getetag property carries a tag: the strong
        // tag it would be in quotes.
        {"abc", "abc"},
        {"4d2-a-5f1e2d3c4b5a6", "4d2-a-5f1e2d3c4b5a6"},
        {"abc, \"d\",e", "abc d e"},
        {"a b", "invalid"},
        {"a\"b", "invalid"},
        // Malformed: unterminated, lower-case weak prefix, a missing comma,
        // "*" in a list, nothing, a quote or space inside.
        {"\"abc", "invalid"},
        {"w/\"abc\"", "invalid"},
        {"\"a\" \"b\"", "invalid"},
        {"*, \"a\"", "invalid"},
        {"", "invalid"},
        {"\"a\"x", "invalid"},
        {"\"a b\"", "invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(parse_tag_list(c.value)), c.parsed) << c.value;
}

// A strong match needs equal text and both tags strong; a weak match ignores the flag and compares
// only the text.
TEST(EntityTagComparison, StrongAndWeak) {
    // RFC 7232 2.3.2, its table of examples.
    struct Case {
        // The flag comes first in the initialisers: {true, "1"} is the weak tag W/"1" and {false,
        // "1"} the strong one.
        EntityTag a, b;
        bool strong, weak;
    };
    const Case cases[] = {
        {{true, "1"}, {true, "1"}, false, true},
        {{true, "1"}, {true, "2"}, false, false},
        {{true, "1"}, {false, "1"}, false, true},
        {{false, "1"}, {false, "1"}, true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(strong_match(c.a, c.b), c.strong) << c.a.opaque << " " << c.b.opaque;
        EXPECT_EQ(weak_match(c.a, c.b), c.weak) << c.a.opaque << " " << c.b.opaque;
    }
}

// The three dates lie one second apart around kNov94, which equals kAt. HTTP dates count whole
// seconds, so these are the closest neighbours that can show whether a comparison includes
// equality.
constexpr const char* kBefore = "Sun, 06 Nov 1994 08:49:36 GMT";
constexpr const char* kAt = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr const char* kAfter = "Sun, 06 Nov 1994 08:49:38 GMT";

// If-Match, If-None-Match, If-Modified-Since, If-Unmodified-Since; null: absent.
Conditionals when(const char* im, const char* inm = nullptr, const char* ims = nullptr,
                  const char* ius = nullptr) {
    // A null pointer becomes an absent header, not an empty one. The test for null has to come
    // first, since building a std::string from null is undefined.
    auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    // Filled by position, so this order has to follow that of the members of Conditionals.
    return {opt(im), opt(inm), opt(ims), opt(ius)};
}

// If-Match displaces If-Unmodified-Since, and If-None-Match displaces If-Modified-Since. An
// unreadable date is ignored and the request proceeds, but a malformed If-Match fails.
TEST(EvaluatePreconditions, Rfc7232Order) {
    using P = Precondition;
    struct Case {
        const char* name;
        Conditionals c;
        bool exists;
        // Decides what a matching If-None-Match means: not_modified for a read, failed for
        // anything else. If-Modified-Since counts only when this is true.
        bool get_or_head;
        P expected;
    };
    const Case cases[] = {
        {"none", when(nullptr), true, true, P::proceed},
        {"if_match_same", when("\"x\""), true, true, P::proceed},
        {"if_match_in_list", when("\"y\", \"x\""), true, false, P::proceed},
        {"if_match_other", when("\"y\""), true, true, P::failed},
        {"if_match_weak_never_matches", when("W/\"x\""), true, true, P::failed},
        {"if_match_star", when("*"), true, false, P::proceed},
        {"if_match_star_missing", when("*"), false, false, P::failed},
        {"if_match_malformed", when("\"x"), true, true, P::failed},
        // The getetag form, copied into the field without quotes.
        {"if_match_without_quotes", when("x"), true, false, P::proceed},
        {"if_match_without_quotes_stale", when("y"), true, false, P::failed},
        {"none_match_without_quotes_get", when(nullptr, "x"), true, true, P::not_modified},
        {"none_match_without_quotes_put", when(nullptr, "x"), true, false, P::failed},
        {"unmodified_since_earlier", when(nullptr, nullptr, nullptr, kBefore), true, true,
         P::failed},
        {"unmodified_since_same", when(nullptr, nullptr, nullptr, kAt), true, true, P::proceed},
        {"unmodified_since_invalid", when(nullptr, nullptr, nullptr, "soon"), true, true,
         P::proceed},
        {"if_match_overrides_unmodified_since", when("\"x\"", nullptr, nullptr, kBefore), true,
         true, P::proceed},
        {"none_match_same_get", when(nullptr, "\"x\""), true, true, P::not_modified},
        {"none_match_weak_compare", when(nullptr, "W/\"x\""), true, true, P::not_modified},
        {"none_match_same_put", when(nullptr, "\"x\""), true, false, P::failed},
        {"none_match_other", when(nullptr, "\"y\""), true, true, P::proceed},
        {"none_match_star_exists", when(nullptr, "*"), true, false, P::failed},
        {"none_match_star_missing", when(nullptr, "*"), false, false, P::proceed},
        {"modified_since_same", when(nullptr, nullptr, kAt), true, true, P::not_modified},
        {"modified_since_later", when(nullptr, nullptr, kAfter), true, true, P::not_modified},
        {"modified_since_earlier", when(nullptr, nullptr, kBefore), true, true, P::proceed},
        {"modified_since_invalid", when(nullptr, nullptr, "garbage"), true, true, P::proceed},
        {"modified_since_not_for_put", when(nullptr, nullptr, kAt), true, false, P::proceed},
        {"none_match_overrides_modified_since", when(nullptr, "\"y\"", kAfter), true, true,
         P::proceed},
        // If-Match is decided first: a failure there is 412 even when
        // If-None-Match would give 304.
        {"if_match_fails_before_none_match", when("\"y\"", "\"x\""), true, true, P::failed},
        {"if_match_then_none_match", when("\"x\"", "\"x\""), true, true, P::not_modified},
    };
    // The tag is held without quotes, so the header text "\"x\"" matches it once parsed.
    const Validators current{"x", kNov94};
    // A null pointer stands for a resource that does not exist. That is why "*" fails in If-Match
    // but proceeds in If-None-Match for the missing rows.
    for (const auto& c : cases)
        EXPECT_EQ(evaluate_preconditions(c.c, c.exists ? &current : nullptr, c.get_or_head),
                  c.expected)
            << c.name;
}

TEST(ConditionalsFrom, JoinsRepeatedLists) {
    http::Fields fields;
    fields.add("If-None-Match", "\"a\"");
    // The matching tag sits in the second field, under a name in different case. Reading only the
    // first field would compare "a" with "x" and give proceed.
    fields.add("if-none-match", "\"x\"");
    const Validators current{"x", kNov94};
    EXPECT_EQ(evaluate_preconditions(conditionals_from(fields), &current, true),
              Precondition::not_modified);
}

// Holds for a single tag that matches strongly or a date equal to the current one. A later date
// fails too, unlike in If-Unmodified-Since, and so does a list, even one containing the right tag.
TEST(IfRange, TagOrDate) {
    const Validators current{"x", kNov94};
    struct Case {
        const char* value;
        bool holds;
    };
    const Case cases[] = {
        {"\"x\"", true}, {"W/\"x\"", false},      {"\"y\"", false},
        {kAt, true},     {kBefore, false},        {kAfter, false},
        {"junk", false}, {"\"x\", \"y\"", false}, {"Sunday, 06-Nov-94 08:49:37 GMT", true},
    };
    for (const auto& c : cases) EXPECT_EQ(if_range_holds(c.value, current), c.holds) << c.value;
}

}  // namespace
}  // namespace orvi::webdav
