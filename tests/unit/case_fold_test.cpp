#include "http/case_fold.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace orvi::http {
namespace {

TEST(CaseFold, SmallLettersOfTheSameLength) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    constexpr Case kCases[] = {
        {"ABC xyz 019", "abc xyz 019"},
        // Eight bytes at a time, the neighbours of A and Z among them.
        {"@AZ[`az{ @AZ[`az{ HELLO WORLD ÀB", "@az[`az{ @az[`az{ hello world àb"},
        {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789abcdefghijklmnopqrstuvwxyz"},
        {"ÀÉÎÕÜÝÞ × ß", "àéîõüýþ × ß"},  // × is no letter, ß has no capital here
        {"ĀĂĄĆČĎĚĞĲŁŃŇŊŒŘŠŤŪŮŰŸŹŻŽ", "āăąćčďěğĳłńňŋœřšťūůűÿźżž"},
        {"ı İ ĸ ŉ ſ", "ı İ ĸ ŉ ſ"},  // no small form of the same length, or none at all
        {"ΑΒΓΔ ΣΟΦΙΑ ς", "αβγδ σοφια σ"},
        {"ЁЛКА ЖЮЯ Ѐ Џ", "ёлка жюя ѐ џ"},
        {"日本語 😀", "日本語 😀"},
        // Bytes that are not UTF-8 stay, ASCII around them folds.
        {"CAF\xc9 \xc3", "caf\xc9 \xc3"},
        {"\xc3\x41", "\xc3\x61"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(folded_case(c.in), c.out) << c.in;
        EXPECT_EQ(folded_case(c.in).size(), c.in.size());
    }
}

}  // namespace
}  // namespace orvi::http
