// What dictated words become in the document, by the style the client
// chose. Plain text in (the recogniser's lower-case words), text out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::voice {

enum class Style {
    transcribe,  // the words as recognised, "i" as "I"
    prose,       // sentences: capitals, spoken punctuation as marks, a closing period
    spellcheck,  // prose, with words cased as the document (the context) cases them
    technical,   // spoken symbols and numbers as characters, no sentence casing
};

// The style a "config" message names: "" and "transcribe" are plain
// transcription; nullopt for a name that is none of these.
std::optional<Style> style_named(std::string_view name);

// One utterance's words in `style`; `context` is the text the document
// holds (used by spellcheck only).
std::string apply_style(std::string_view words, Style style, std::string_view context = {});

}  // namespace orvi::voice
