/*
 * Runs the strict decoder over one table that pairs each input with its exact bytes, or with
 * nullopt where the text must be refused.
 */
#include "app/base64.hpp"

#include <gtest/gtest.h>

namespace orvi::app {
namespace {

TEST(Base64Strict, AcceptsOnlyCanonicalPaddedText) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> bytes;
    };
    // "YQ==" carries 12 bits: 8 make "a" and the last 4 are spare and zero. "R" is one above "Q"
    // in the alphabet, so "YR==" holds the same "a" with spare bits 0001 and is refused.
    const std::vector<Case> cases = {
        {"empty", "", ""},
        {"one_byte", "YQ==", "a"},
        {"two_bytes", "YWI=", "ab"},
        {"three_bytes", "YWJj", "abc"},
        {"two_groups", "YWJjZA==", "abcd"},
        {"plus_and_slash", "+/+/", "\xFB\xFF\xBF"},
        {"nul_kept", "AA==", std::string(1, '\0')},
        // Lax decoders read these as "a" and "ab"; strict ones must not.
        {"spare_bits_of_one_byte", "YR==", std::nullopt},
        {"spare_bits_of_two_bytes", "YWJ=", std::nullopt},
        {"padding_missing", "YQ", std::nullopt},
        {"padding_short", "YQ=", std::nullopt},
        {"padding_superfluous", "YQ===", std::nullopt},
        {"padding_group", "YWJjZA======", std::nullopt},
        {"three_pads", "Y===", std::nullopt},
        {"pad_first", "=YQ=", std::nullopt},
        {"pad_between_data", "Y=Q=", std::nullopt},
        {"pad_then_data", "YQ=a", std::nullopt},
        {"pad_in_middle_group", "YQ==YQ==", std::nullopt},
        {"space", "YW I", std::nullopt},
        {"trailing_space", "YWJj ", std::nullopt},
        {"newline", "YWJj\nYWJj", std::nullopt},
        {"url_safe_alphabet", "-_-_", std::nullopt},
        {"high_byte", "YWJ\xC3", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing optionals keeps success and refusal apart: empty input must give an empty
        // string, not nullopt.
        EXPECT_EQ(decode_base64_strict(c.text), c.bytes);
    }
}

}  // namespace
}  // namespace orvi::app
