// Strict UTF-8 validation (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::http {

// The offset at which the first invalid sequence starts, or nothing when the
// whole text is valid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept;

inline bool is_valid_utf8(std::string_view text) noexcept {
    return !first_invalid_utf8(text);
}

// first_invalid_utf8 over a text that arrives in pieces, holding back only
// a sequence cut at a piece's end (at most three bytes), so the text itself
// need not be kept.
class Utf8Check {
public:
    // The offset in the whole text of its first invalid sequence, once one
    // is found; `last` marks the final piece.
    std::optional<std::size_t> feed(std::string_view piece, bool last);

private:
    std::string held_;        // the start of a sequence cut at the previous end
    std::size_t offset_ = 0;  // of held_ in the whole text
    std::optional<std::size_t> invalid_;
};

}  // namespace orvi::http

namespace orvi::http {

// The text with each maximal invalid sequence replaced by U+FFFD, for
// printing paths that need not be UTF-8.
std::string to_lossy_utf8(std::string_view bytes);

}  // namespace orvi::http
