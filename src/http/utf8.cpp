#include "http/utf8.hpp"

#include <cstdint>

namespace orvi::http {

namespace {

struct Sequence {
    bool valid;
    std::size_t length;  // of the valid sequence, or of the maximal invalid subpart
};

// Reads one sequence at the start of s (RFC 3629 table 3-7: the narrowed
// second-byte ranges exclude overlongs, surrogates and values above U+10FFFF).
Sequence read_sequence(const std::uint8_t* s, std::size_t n) noexcept {
    const std::uint8_t c = s[0];
    if (c < 0x80) return {true, 1};
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {false, 1};
    }
    if (n < 2 || s[1] < lo || s[1] > hi) return {false, 1};
    std::size_t k = 2;
    while (k < len) {
        if (k >= n || (s[k] & 0xC0) != 0x80) return {false, k};
        ++k;
    }
    return {true, len};
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        Sequence seq = read_sequence(s + i, n - i);
        if (!seq.valid) return i;
        i += seq.length;
    }
    return std::nullopt;
}

std::optional<std::size_t> Utf8Check::feed(std::string_view piece, bool last) {
    if (invalid_) return invalid_;
    std::string text = held_;
    text.append(piece);
    // A lead byte among the last three whose sequence runs past the end
    // waits for the next piece.
    std::size_t keep = 0;
    if (!last) {
        for (std::size_t k = 1; k <= 3 && k <= text.size(); ++k) {
            const auto c = static_cast<std::uint8_t>(text[text.size() - k]);
            if ((c & 0xC0) == 0x80) continue;  // a continuation byte
            const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
            if (c >= 0xC2 && c <= 0xF4 && len > k) keep = k;
            break;
        }
    }
    const std::string_view settled(text.data(), text.size() - keep);
    if (auto bad = first_invalid_utf8(settled)) {
        invalid_ = offset_ + *bad;
        return invalid_;
    }
    offset_ += settled.size();
    held_ = text.substr(text.size() - keep);
    return std::nullopt;
}

std::string to_lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        Sequence seq = read_sequence(s + i, n - i);
        if (seq.valid) {
            out.append(bytes.substr(i, seq.length));
        } else {
            out += "\xEF\xBF\xBD";  // one U+FFFD per maximal invalid subpart
        }
        i += seq.length;
    }
    return out;
}

}  // namespace orvi::http
