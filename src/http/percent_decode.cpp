/*
 * Decodes in a single left-to-right pass, where one bad escape discards the whole result.
 */
#include "http/percent_decode.hpp"

namespace orvi::http {

int hex_digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Keeps both digit reads in bounds: "%4" stops here (0 + 2 >= 2), "%41" passes.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hex_digit_value(s[i + 1]), lo = hex_digit_value(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
        // Decoded bytes are not scanned again, so "%2541" gives "%41", not "A".
        i += 2;
    }
    return out;
}

}  // namespace orvi::http
