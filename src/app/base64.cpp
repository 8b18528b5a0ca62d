/*
 * Decodes Base64 group by group through a reverse lookup table built at compile time, and gives up
 * with nullopt at the first violation, so no partial output is returned.
 */
#include "app/base64.hpp"

#include <array>
#include <cstdint>

namespace orvi::app {

namespace {

constexpr std::uint8_t kInvalid = 0xFF;

// Maps each byte value to its six-bit value; the rest, '=' included, stay kInvalid, which is how
// misplaced padding gets refused.
constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> t{};
    t.fill(kInvalid);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return t;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t g = 0; g < text.size(); g += 4) {
        const bool last = g + 4 == text.size();
        // "xx==" carries one byte, "xxx=" two; "=" may only close the input.
        std::size_t data = 4;
        // Only the last group may be short: "QQ==" has data 2, "QUI=" has data 3.
        if (last && text[g + 3] == '=') data = text[g + 2] == '=' ? 2 : 3;

        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < data; ++i) {
            std::uint8_t v = kTable[static_cast<unsigned char>(text[g + i])];
            if (v == kInvalid) return std::nullopt;
            bits = bits << 6 | v;
        }
        // RFC 4648 section 3.5: the pad bits must be zero, or several texts
        // would decode to the same bytes.
        switch (data) {
            case 4:
                out += static_cast<char>(bits >> 16);
                out += static_cast<char>(bits >> 8 & 0xFF);
                out += static_cast<char>(bits & 0xFF);
                break;
            case 3:
                // "QUI=" gives 16, 20, 8, so bits is 66824: the low two bits are zero, and the
                // shifts yield 65 and 66, "AB".
                if (bits & 0x3) return std::nullopt;
                out += static_cast<char>(bits >> 10);
                out += static_cast<char>(bits >> 2 & 0xFF);
                break;
            case 2:
                // "QQ==" gives bits 1040 and the byte 65; "QR==" gives 1041, whose low four bits
                // are 1, and is refused.
                if (bits & 0xF) return std::nullopt;
                out += static_cast<char>(bits >> 4);
                break;
        }
    }
    return out;
}

}  // namespace orvi::app
