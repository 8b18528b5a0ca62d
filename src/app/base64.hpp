// Strict Base64 (RFC 4648, standard alphabet, padding required), as Basic
// credentials are decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::app {

// The decoded bytes, or nothing unless `text` is exactly one canonical
// encoding: complete four-character groups, "=" only to fill the last group,
// and the unused low bits of the last data character zero. "" decodes to "".
std::optional<std::string> decode_base64_strict(std::string_view text);

}  // namespace orvi::app
