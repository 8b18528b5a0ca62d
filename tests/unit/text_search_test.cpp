/*
 * Pins which line numbers search_lines reports, how its callback ends the search, and how far
 * looks_binary reads for a NUL byte.
 */
#include "fileapi/text_search.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvi::fileapi {
namespace {

std::vector<std::size_t> lines_of(std::string_view text, std::string_view needle) {
    std::vector<std::size_t> out;
    // Returning true asks for the next match, so every reported line is collected.
    search_lines(text, text, needle, [&](LineMatch&& m) {
        out.push_back(m.line);
        return true;
    });
    return out;
}

TEST(SearchLines, LineNumbersOneMatchPerLine) {
    struct Case {
        std::string_view text;
        std::string_view needle;
        std::vector<std::size_t> lines;
    };
    const Case cases[] = {
        {"a\nb\na a\n\na", "a", {1, 3, 5}},
        {"aaaa", "aa", {1}},
        {"x\r\ny\r\nxy\r\n", "y", {2, 3}},
        {"no break at the end", "end", {1}},
        {"\n\n\nfour", "four", {4}},
        {"a\nb", "a\nb", {1}},  // a match over a break belongs to its first line
        {"", "a", {}},
        {"abc", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(lines_of(c.text, c.needle), c.lines) << c.text;
}

TEST(SearchLines, StopsWhenAsked) {
    std::size_t seen = 0;
    // The callback returns true for the first match and false for the second (2 < 2), so the third
    // line is not reported.
    search_lines("a\na\na\n", "a\na\na\n", "a", [&](LineMatch&&) { return ++seen < 2; });
    EXPECT_EQ(seen, 2u);
}

TEST(LooksBinary, ANulInTheProbe) {
    EXPECT_FALSE(looks_binary(""));
    EXPECT_FALSE(looks_binary("text\n"));
    // The explicit length keeps the bytes after the NUL, where a plain literal would end.
    EXPECT_TRUE(looks_binary(std::string("a\0b", 3)));
    // The NUL sits at index kBinaryProbe, one past the last byte probed.
    EXPECT_FALSE(looks_binary(std::string(kBinaryProbe, 'a') + '\0'));
}

}  // namespace
}  // namespace orvi::fileapi
