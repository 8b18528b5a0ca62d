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

}  // namespace orvi::http

namespace orvi::http {

// The text with each maximal invalid sequence replaced by U+FFFD, for
// printing paths that need not be UTF-8.
std::string to_lossy_utf8(std::string_view bytes);

}  // namespace orvi::http
