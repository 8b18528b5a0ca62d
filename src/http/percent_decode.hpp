// Strict percent-decoding of URL parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::http {

// Each "%XY" (two hex digits, either case) becomes its byte; nothing else
// changes ("+" stays "+"). Nothing for a "%" that is not followed by two hex
// digits: no encoder produces that, and guessing what it meant could let
// two spellings name different files.
std::optional<std::string> percent_decode(std::string_view s);

// The value of one hex digit (either case), or -1.
int hex_digit_value(char c) noexcept;

}  // namespace orvi::http
