/*
 * Runs spoken words through apply_style and compares the whole written result, one table row per
 * rule. The rows are grouped by style, so the same input can be followed from one to another: "go
 * forward ten meters" stays as it is in transcribe, becomes a sentence in prose, and gets the
 * digits 10 in technical. A second test maps the style names to their values.
 */
#include "voice/text_style.hpp"

#include <gtest/gtest.h>

namespace orvi::voice {
namespace {

// One row of the table; name appears in the trace of a failure.
struct StyleCase {
    const char* name;
    Style style;
    const char* words;
    const char* text;
    // Rows that leave this out pass an empty context, as all rows outside spellcheck do.
    const char* context = "";
};

TEST(TextStyle, Table) {
    // In the number rows, "three thousand two hundred five" adds up as 3 * 1000 + 2 * 100 + 5 =
    // 3205 and "twenty one" as 20 + 1, while "one two three" stays three numbers because a unit
    // cannot extend a unit. In the spellcheck rows, "Alice" counts as a name because it is capital
    // in mid-sentence, whereas "The" stands capital at sentence starts alone and proves nothing.
    const StyleCase cases[] = {
        // Transcribe: the words as they come, the pronoun upper case.
        {"plain words", Style::transcribe, "go forward ten meters", "go forward ten meters"},
        {"pronoun", Style::transcribe, "i think i'm here", "I think I'm here"},
        {"no marks in plain", Style::transcribe, "hello comma world", "hello comma world"},
        {"empty", Style::transcribe, "", ""},
        // Prose: a sentence with a capital and a closing period.
        {"sentence", Style::prose, "go forward ten meters", "Go forward ten meters."},
        {"comma", Style::prose, "hello comma world", "Hello, world."},
        {"spoken period ends it", Style::prose, "it works period", "It works."},
        {"full stop starts a sentence", Style::prose, "one full stop two", "One. Two."},
        {"question mark", Style::prose, "is it question mark", "Is it?"},
        {"exclamation mark", Style::prose, "yes exclamation mark", "Yes!"},
        {"colon and semicolon", Style::prose, "note colon a semicolon b", "Note: a; b."},
        {"new line", Style::prose, "first new line second", "First\nSecond."},
        {"new paragraph", Style::prose, "first period new paragraph second", "First.\n\nSecond."},
        {"pronoun in prose", Style::prose, "then i left", "Then I left."},
        {"lone mark", Style::prose, "comma", ","},
        {"empty prose", Style::prose, "", ""},
        // Spellcheck: prose with the document's own casing of names and terms.
        {"names from context", Style::spellcheck, "ask alice about github",
         "Ask Alice about GitHub.", "We met Alice. The code is on GitHub now."},
        {"sentence start says nothing", Style::spellcheck, "the end", "The end.",
         "The cat. The dog."},
        {"lower case in context wins", Style::spellcheck, "a word here", "A word here.",
         "Word one, and word two."},
        {"no context", Style::spellcheck, "hello there", "Hello there."},
        // Technical: symbols and numbers, no casing.
        {"file name", Style::technical, "main dot c p p", "main.c p p"},
        {"path", Style::technical, "slash usr slash bin", "/usr/bin"},
        {"call", Style::technical, "print open paren x close paren", "print(x)"},
        {"assignment", Style::technical, "x equals forty two", "x = 42"},
        {"dash and underscore", Style::technical, "my dash file underscore name", "my-file_name"},
        {"numbers", Style::technical, "go forward ten meters", "go forward 10 meters"},
        {"hundreds and thousands", Style::technical, "three thousand two hundred five", "3205"},
        {"digits one by one", Style::technical, "one two three", "1 2 3"},
        {"zero alone", Style::technical, "zero one", "0 1"},
        {"tens then unit", Style::technical, "twenty one", "21"},
        {"no casing", Style::technical, "i said hello", "i said hello"},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is passed for every style, so a row with an empty one also covers the case
        // of no document.
        EXPECT_EQ(apply_style(c.words, c.style, c.context), c.text);
    }
}

TEST(TextStyle, Names) {
    // An empty name selects the same style as "transcribe".
    EXPECT_EQ(style_named(""), Style::transcribe);
    EXPECT_EQ(style_named("transcribe"), Style::transcribe);
    EXPECT_EQ(style_named("prose"), Style::prose);
    EXPECT_EQ(style_named("spellcheck"), Style::spellcheck);
    EXPECT_EQ(style_named("technical"), Style::technical);
    // Names match by exact case, and an unknown one gives no style instead of falling back to the
    // default.
    EXPECT_EQ(style_named("Prose"), std::nullopt);
}

}  // namespace
}  // namespace orvi::voice
