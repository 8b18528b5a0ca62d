/*
 * Turns one utterance's recognised words into document text in one of four styles, picked by
 * apply_style(). The prose and technical paths split the text into words, try a table of spoken
 * names at each position before anything else, and collect pieces that carry glue flags; join()
 * alone decides where spaces go. Spellcheck is the prose path with a casing map built first from
 * the document's text. No state survives a call, so each utterance starts afresh: in prose its
 * first word is a capital whatever came before.
 */
#include "voice/text_style.hpp"

#include <array>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvi::voice {

namespace {

// Only spaces separate words, and a run of them gives no empty word. The views point into `text`,
// which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

std::string lowered(std::string_view word) {
    std::string out(word);
    // tolower() takes only unsigned char values (or EOF); a plain char may be negative for bytes
    // of UTF-8 text above 0x7F, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "i", "i'm", "i'll", "i've", "i'd": the pronoun is always a capital.
std::string pronoun_cased(std::string_view word) {
    std::string out(word);
    if (word == "i" || word.starts_with("i'")) out[0] = 'I';
    return out;
}

void capitalise_first(std::string& word) {
    if (!word.empty())
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
}

// A spoken name that stands for characters, matched over one or two words.
struct Spoken {
    std::string_view first;
    std::string_view second;  // empty: a one-word name
    std::string_view text;
    bool glue_before;  // no space between it and what comes before
    bool glue_after;   // no space between it and what follows
    // Makes prose() capitalise the next word; technical() does not look at it.
    bool ends_sentence;
};

// Prose: punctuation marks attach to the word before them; breaks start a
// new line or paragraph.
constexpr std::array kProseMarks{
    Spoken{"comma", "", ",", true, false, false},
    Spoken{"period", "", ".", true, false, true},
    Spoken{"full", "stop", ".", true, false, true},
    Spoken{"question", "mark", "?", true, false, true},
    Spoken{"exclamation", "mark", "!", true, false, true},
    Spoken{"exclamation", "point", "!", true, false, true},
    Spoken{"colon", "", ":", true, false, false},
    Spoken{"semicolon", "", ";", true, false, false},
    Spoken{"new", "line", "\n", true, true, true},
    Spoken{"new", "paragraph", "\n\n", true, true, true},
};

// Technical: names of symbols, glued the way code writes them.
constexpr std::array kTechnicalSymbols{
    Spoken{"dot", "", ".", true, true, false},
    Spoken{"slash", "", "/", true, true, false},
    Spoken{"backslash", "", "\\", true, true, false},
    Spoken{"dash", "", "-", true, true, false},
    Spoken{"hyphen", "", "-", true, true, false},
    Spoken{"underscore", "", "_", true, true, false},
    Spoken{"open", "paren", "(", true, true, false},
    Spoken{"open", "parenthesis", "(", true, true, false},
    Spoken{"close", "paren", ")", true, false, false},
    Spoken{"close", "parenthesis", ")", true, false, false},
    Spoken{"equals", "", "=", false, false, false},
    Spoken{"colon", "", ":", true, false, false},
    Spoken{"comma", "", ",", true, false, false},
    Spoken{"new", "line", "\n", true, true, false},
};

// The spoken name starting at words[i], and how many words it took (0: none).
template <std::size_t N>
const Spoken* match_spoken(const std::array<Spoken, N>& table,
                           const std::vector<std::string_view>& words, std::size_t i,
                           std::size_t& taken) {
    // The first matching entry in table order wins, and an entry whose second word differs is
    // passed over: "new paragraph" fails on "new line" and is found one entry later. "full"
    // without "stop" matches nothing and stays an ordinary word. `i` must be a valid index.
    for (const Spoken& s : table) {
        if (words[i] != s.first) continue;
        if (s.second.empty()) {
            taken = 1;
            return &s;
        }
        if (i + 1 < words.size() && words[i + 1] == s.second) {
            taken = 2;
            return &s;
        }
    }
    taken = 0;
    return nullptr;
}

// One piece of output: a word or spoken characters, with its glue.
struct Piece {
    std::string text;
    bool glue_before = false;
    bool glue_after = false;
};

std::string join(const std::vector<Piece>& pieces) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // A space needs the consent of both neighbours. "foo", "(", "x", ")", "bar" gives "foo(x)
        // bar": "(" glues on both sides, ")" only to what comes before it.
        if (i > 0 && !pieces[i].glue_before && !pieces[i - 1].glue_after) out += ' ';
        out += pieces[i].text;
    }
    return out;
}

// Words of the document that it writes with capitals (names, terms), by
// their lower-case form. A word at the start of a sentence says nothing of
// its casing, and a word the document also writes in lower case is left as
// it is.
std::unordered_map<std::string, std::string> casing_in(std::string_view context) {
    std::unordered_map<std::string, std::string> cased;
    // Words seen in lower case away from a sentence start; they veto entries of `cased` once the
    // scan is over.
    std::unordered_set<std::string> lower;
    bool sentence_start = true;
    std::size_t i = 0;
    while (i < context.size()) {
        const unsigned char c = static_cast<unsigned char>(context[i]);
        // Bytes from 0x80 up belong to UTF-8 sequences and count as letters, so an accented word
        // is not cut in two. An apostrophe is part of a word only after its first character;
        // before it, it separates.
        if (!std::isalnum(c) && c < 0x80) {
            // Only these four characters make the next word uninformative; after a comma or a
            // quote mark a capital still counts.
            if (c == '.' || c == '?' || c == '!' || c == '\n') sentence_start = true;
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < context.size()) {
            const unsigned char d = static_cast<unsigned char>(context[i]);
            if (!(std::isalnum(d) || d == '\'' || d >= 0x80)) break;
            ++i;
        }
        const std::string_view word = context.substr(start, i - start);
        // The first word of the context is skipped as well, since the scan begins at a sentence
        // start. When a word appears with several capitalised spellings, try_emplace keeps the
        // first.
        if (!sentence_start) {
            std::string key = lowered(word);
            if (key == word)
                lower.insert(std::move(key));
            else
                cased.try_emplace(std::move(key), word);
        }
        sentence_start = false;
    }
    // Done after the whole scan, so the order of appearance does not matter: with "we asked Will
    // if he will come", "will" is in both sets and ends up without an entry.
    for (const std::string& w : lower) cased.erase(w);
    return cased;
}

// Builds sentences from spoken words; `casing` is null when there is no document to follow. "hello
// comma world period bye" becomes "Hello, world. Bye.": the comma leaves capital_next alone,
// "period" sets it, and the last "." is added at the end.
std::string prose(std::string_view text,
                  const std::unordered_map<std::string, std::string>* casing) {
    const auto words = split_words(text);
    std::vector<Piece> pieces;
    bool capital_next = true;
    // True after any mark, not just one that ends a sentence: "hello comma" stays "Hello," and a
    // closing "new line" gets no period after it.
    bool ends_with_mark = false;
    for (std::size_t i = 0; i < words.size();) {
        std::size_t taken = 0;
        if (const Spoken* mark = match_spoken(kProseMarks, words, i, taken)) {
            pieces.push_back({std::string(mark->text), mark->glue_before, mark->glue_after});
            if (mark->ends_sentence) capital_next = true;
            ends_with_mark = true;
            i += taken;
            continue;
        }
        // The document's spelling, if it has one, replaces the pronoun's casing.
        std::string word = pronoun_cased(words[i]);
        if (casing != nullptr)
            if (auto it = casing->find(lowered(words[i])); it != casing->end()) word = it->second;
        // Comes after the lookup, so that a spelling taken from the document also gets its capital
        // at the start of a sentence.
        if (capital_next) capitalise_first(word);
        capital_next = false;
        ends_with_mark = false;
        pieces.push_back({std::move(word)});
        ++i;
    }
    // Empty input stays empty instead of becoming a lone period.
    if (!pieces.empty() && !ends_with_mark) pieces.push_back({".", true, false});
    return join(pieces);
}

// Number words, and what may follow each kind of them within one number.
enum class NumberKind { unit, teen, tens, hundred, thousand };
// For "hundred" and "thousand" the value is only tested against zero; digits_at() multiplies by
// kind.
struct NumberWord {
    std::string_view word;
    int value;
    NumberKind kind;
};
constexpr std::array kNumberWords{
    NumberWord{"zero", 0, NumberKind::unit},
    NumberWord{"one", 1, NumberKind::unit},
    NumberWord{"two", 2, NumberKind::unit},
    NumberWord{"three", 3, NumberKind::unit},
    NumberWord{"four", 4, NumberKind::unit},
    NumberWord{"five", 5, NumberKind::unit},
    NumberWord{"six", 6, NumberKind::unit},
    NumberWord{"seven", 7, NumberKind::unit},
    NumberWord{"eight", 8, NumberKind::unit},
    NumberWord{"nine", 9, NumberKind::unit},
    NumberWord{"ten", 10, NumberKind::teen},
    NumberWord{"eleven", 11, NumberKind::teen},
    NumberWord{"twelve", 12, NumberKind::teen},
    NumberWord{"thirteen", 13, NumberKind::teen},
    NumberWord{"fourteen", 14, NumberKind::teen},
    NumberWord{"fifteen", 15, NumberKind::teen},
    NumberWord{"sixteen", 16, NumberKind::teen},
    NumberWord{"seventeen", 17, NumberKind::teen},
    NumberWord{"eighteen", 18, NumberKind::teen},
    NumberWord{"nineteen", 19, NumberKind::teen},
    NumberWord{"twenty", 20, NumberKind::tens},
    NumberWord{"thirty", 30, NumberKind::tens},
    NumberWord{"forty", 40, NumberKind::tens},
    NumberWord{"fifty", 50, NumberKind::tens},
    NumberWord{"sixty", 60, NumberKind::tens},
    NumberWord{"seventy", 70, NumberKind::tens},
    NumberWord{"eighty", 80, NumberKind::tens},
    NumberWord{"ninety", 90, NumberKind::tens},
    NumberWord{"hundred", 100, NumberKind::hundred},
    NumberWord{"thousand", 1000, NumberKind::thousand},
};

// The result points into the static table, so it stays valid; null means the word is no number.
// "and" is not in the table, so "one hundred and five" becomes "100 and 5".
const NumberWord* number_word(std::string_view w) {
    for (const NumberWord& n : kNumberWords)
        if (n.word == w) return &n;
    return nullptr;
}

// "twenty three" follows on, "three twenty" does not: two numbers.
bool continues(const NumberWord& last, const NumberWord& next, bool had_thousand) {
    // Nothing joins on to a zero: "zero five" is "0 5".
    if (last.value == 0) return false;
    switch (last.kind) {
        case NumberKind::unit:
        case NumberKind::teen:
            // A unit or teen can only be scaled: "nineteen hundred" is 1900, while "one two" is
            // two numbers. A second "thousand" is refused, so one number holds at most one.
            return next.kind == NumberKind::hundred ||
                   (next.kind == NumberKind::thousand && !had_thousand);
        case NumberKind::tens:
            // "twenty" takes a unit from one to nine or "thousand", but neither "zero" nor
            // "hundred" directly: "twenty zero" is "20 0".
            return (next.kind == NumberKind::unit && next.value > 0) ||
                   (next.kind == NumberKind::thousand && !had_thousand);
        case NumberKind::hundred:
            // After "hundred" comes the rest of its group, as in "two hundred fifteen", or the
            // scale of the whole group, as in "two hundred thousand".
            return (next.kind != NumberKind::hundred && next.value > 0 &&
                    (next.kind != NumberKind::thousand || !had_thousand));
        case NumberKind::thousand:
            return next.kind == NumberKind::unit || next.kind == NumberKind::teen ||
                   next.kind == NumberKind::tens;
    }
    return false;
}

// The number spoken from words[i] on, as digits; `taken` words used.
std::string digits_at(const std::vector<std::string_view>& words, std::size_t i,
                      std::size_t& taken) {
    // `total` holds what "thousand" has closed off, `current` the group being built. For "twelve
    // thousand three hundred forty five", current goes to 12, total to 12000 and current back to
    // 0; then 3, 300, 340, 345, and the sum is 12345.
    long total = 0;
    long current = 0;
    bool had_thousand = false;
    const NumberWord* last = nullptr;
    std::size_t j = i;
    for (; j < words.size(); ++j) {
        const NumberWord* n = number_word(words[j]);
        if (n == nullptr) break;
        // A number cannot open with a scale word, so "a hundred" keeps its words. Later words must
        // fit the one before them; the first that does not is left for the caller, which starts a
        // new number there.
        if (last == nullptr ? n->kind == NumberKind::hundred || n->kind == NumberKind::thousand
                            : !continues(*last, *n, had_thousand))
            break;
        if (n->kind == NumberKind::hundred) {
            current *= 100;
        } else if (n->kind == NumberKind::thousand) {
            total += current * 1000;
            current = 0;
            had_thousand = true;
        } else {
            current += n->value;
        }
        last = n;
    }
    // Zero tells the caller that words[i] starts no number and has to be handled as a plain word.
    taken = j - i;
    return taken == 0 ? std::string() : std::to_string(total + current);
}

// Symbols are tried first, then numbers, then the word as it is. "version two dot five" becomes
// "version 2.5", and "port equals eighty eighty" becomes "port = 80 80", since tens do not follow
// tens.
std::string technical(std::string_view text) {
    const auto words = split_words(text);
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < words.size();) {
        std::size_t taken = 0;
        if (const Spoken* sym = match_spoken(kTechnicalSymbols, words, i, taken)) {
            pieces.push_back({std::string(sym->text), sym->glue_before, sym->glue_after});
            i += taken;
            continue;
        }
        if (std::string number = digits_at(words, i, taken); taken > 0) {
            pieces.push_back({std::move(number)});
            i += taken;
            continue;
        }
        // No casing at all here: even "i" stays small, unlike in the other styles.
        pieces.push_back({std::string(words[i])});
        ++i;
    }
    return join(pieces);
}

// Spoken marks stay words in this style; besides the pronoun, only the spacing changes, to single
// spaces.
std::string transcribe(std::string_view text) {
    std::vector<Piece> pieces;
    for (std::string_view w : split_words(text)) pieces.push_back({pronoun_cased(w)});
    return join(pieces);
}

}  // namespace

// Names are compared exactly, case included.
std::optional<Style> style_named(std::string_view name) {
    if (name.empty() || name == "transcribe") return Style::transcribe;
    if (name == "prose") return Style::prose;
    if (name == "spellcheck") return Style::spellcheck;
    if (name == "technical") return Style::technical;
    return std::nullopt;
}

std::string apply_style(std::string_view words, Style style, std::string_view context) {
    switch (style) {
        case Style::transcribe:
            return transcribe(words);
        case Style::prose:
            return prose(words, nullptr);
        case Style::spellcheck: {
            // A named local, because prose() takes its address. It is rebuilt from the context on
            // each call.
            const auto casing = casing_in(context);
            return prose(words, &casing);
        }
        case Style::technical:
            return technical(words);
    }
    // Reached only by a value outside the enumeration; the words then pass unchanged.
    return std::string(words);
}

}  // namespace orvi::voice
