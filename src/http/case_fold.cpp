#include "http/case_fold.hpp"

#include <cstdint>
#include <cstring>

namespace orvi::http {

namespace {

// The small letter of a capital from U+0080 to U+07FF (two bytes in UTF-8),
// or the code point itself; every result is two bytes again.
char32_t small_letter(char32_t c) noexcept {
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;  // À..Þ, not ×
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
        if (c == 0x178) return 0xFF;  // Ÿ
        // Pairs capital-small: even-odd below U+0138 and from U+014A to
        // U+0177, odd-even from U+0139 to U+0148 and from U+0179.
        const bool even_pairs = c < 0x138 || (c >= 0x14A && c <= 0x177);
        if (even_pairs) return (c % 2 == 0) ? c + 1 : c;
        return (c % 2 == 1) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;  // Α..Ω
    if (c == 0x3C2) return 0x3C3;                                 // ς → σ
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;                // А..Я
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;                // Ѐ..Џ
    return c;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Eight ASCII bytes at once: a byte from 'A' to 'Z' gains 0x20. Each byte
// is below 0x80, so the sums below never carry into the next byte.
std::uint64_t ascii_small(std::uint64_t w) noexcept {
    const std::uint64_t above_z = w + kOnes * (0x7f - 'Z');
    const std::uint64_t from_a = w + kOnes * (0x80 - 'A');
    const std::uint64_t upper = from_a & ~above_z & kHighBits;
    return w | (upper >> 2);
}

}  // namespace

void fold_case_in_place(char* text, std::size_t size) noexcept {
    auto* p = reinterpret_cast<unsigned char*>(text);
    for (std::size_t i = 0; i < size; ++i) {
        // Most text is ASCII: eight bytes at a time while it is.
        while (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (w & kHighBits) break;
            w = ascii_small(w);
            std::memcpy(p + i, &w, 8);
            i += 8;
        }
        if (i >= size) break;
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') p[i] = static_cast<unsigned char>(b + 32);
            continue;
        }
        // Only a two-byte sequence can hold a letter folded here.
        if (b < 0xC2 || b > 0xDF || i + 1 >= size || (p[i + 1] & 0xC0) != 0x80) continue;
        const char32_t c = (char32_t(b & 0x1F) << 6) | (p[i + 1] & 0x3F);
        const char32_t small = small_letter(c);
        if (small != c) {
            p[i] = static_cast<unsigned char>(0xC0 | (small >> 6));
            p[i + 1] = static_cast<unsigned char>(0x80 | (small & 0x3F));
        }
        ++i;
    }
}

}  // namespace orvi::http
