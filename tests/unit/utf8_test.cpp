/*
 * Checks UTF-8 validation in three forms that must agree on what is broken: the offset of the
 * first invalid sequence in a whole text, the lossy copy that puts U+FFFD in place of broken
 * sequences, and the check fed piece by piece. The last is compared with the first at every
 * possible cut.
 */
#include "http/utf8.hpp"

#include <gtest/gtest.h>

namespace orvi::http {
namespace {

TEST(Utf8, FirstInvalidSequence) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> bad;
    };
    // The offset names the start of the broken sequence, not the byte that broke it: "\xE2\x82x"
    // gives 0 although the fault shows at index 2.
    const std::vector<Case> cases = {
        {"empty", "", std::nullopt},
        {"ascii", "plain text", std::nullopt},
        {"two_three_four_bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4", std::nullopt},
        {"max_code_point", "\xF4\x8F\xBF\xBF", std::nullopt},
        {"lone_ff", "ab\xFF", 2},
        {"lone_continuation", "\x80", 0},
        {"overlong_slash", "x\xC0\xAF", 1},
        {"overlong_three_byte", "\xE0\x80\xAF", 0},
        {"surrogate", "\xED\xA0\x80", 0},
        {"above_max", "\xF4\x90\x80\x80", 0},
        {"truncated_at_end", "ok\xE2\x82", 2},
        {"bad_third_byte", "\xE2\x82x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(first_invalid_utf8(c.text), c.bad);
    }
}

TEST(Utf8, LossyReplacesEachBrokenSequenceOnce) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(to_lossy_utf8("/srv/caf\xC3\xA9"), "/srv/caf\xC3\xA9");
    EXPECT_EQ(to_lossy_utf8("/srv/\xFF/x"), "/srv/" + fffd + "/x");
    // A lead byte and the continuation it still accepted form one subpart.
    EXPECT_EQ(to_lossy_utf8("a\xE2\x82z"), "a" + fffd + "z");
    // 0xC0 can start no valid sequence, so 0xAF is not joined to it and each byte gets its own
    // replacement.
    EXPECT_EQ(to_lossy_utf8("\xC0\xAF"), fffd + fffd);
}

}  // namespace
}  // namespace orvi::http

namespace orvi::http {
namespace {

// Every way of cutting a text into two pieces finds what the whole-text
// check finds.
TEST(Utf8Check, PiecesAgreeWithTheWholeText) {
    const std::string texts[] = {
        "plain",        "\xE2\x82\xAC euro", "x\xF0\x9F\x98\x80y",        "bad \xFF here",
        "cut \xE2\x82", "\xC0\xAF overlong", "ok \xED\xA0\x80 surrogate", "\xE2\x41",
    };
    for (const std::string& text : texts) {
        // Both ends are included, so an empty first piece and an empty last piece are covered.
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(text + " cut at " + std::to_string(cut));
            Utf8Check check;
            // The flag says whether this is the last piece. A sequence cut in half is still open
            // here, and an error once the text has ended.
            std::optional<std::size_t> found = check.feed(text.substr(0, cut), false);
            if (!found) found = check.feed(text.substr(cut), true);
            // Offsets count from the start of the whole text: "cut \xE2\x82" cut at 5 must give 4,
            // which lies before the second piece.
            EXPECT_EQ(found, first_invalid_utf8(text));
        }
    }
}

}  // namespace
}  // namespace orvi::http
