#include "http/ip_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace orvi::http {

IpAddress IpAddress::v4(std::array<std::uint8_t, 4> b) noexcept {
    IpAddress a;
    a.family = Family::v4;
    std::memcpy(a.bytes.data(), b.data(), b.size());
    return a;
}

IpAddress IpAddress::v6(const std::array<std::uint8_t, 16>& b) noexcept {
    IpAddress a;
    a.family = Family::v6;
    a.bytes = b;
    return a;
}

std::size_t IpAddressHash::operator()(const IpAddress& a) const noexcept {
    // FNV-1a over the family and all sixteen bytes (v4 keeps the rest zero,
    // so equal values always hash alike).
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](std::uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    mix(static_cast<std::uint8_t>(a.family));
    for (std::uint8_t byte : a.bytes) mix(byte);
    return static_cast<std::size_t>(h);
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four dotted-decimal fields of 1 to 3 digits, 0 to 255. A leading zero is
// refused ("010"): some resolvers read it as octal, so it is ambiguous.
std::optional<std::array<std::uint8_t, 4>> parse_v4(std::string_view s) {
    std::array<std::uint8_t, 4> out{};
    std::size_t pos = 0;
    for (std::size_t field = 0; field < 4; ++field) {
        if (field > 0) {
            if (pos >= s.size() || s[pos] != '.') return std::nullopt;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned value = 0;
        while (pos < s.size() && is_digit(s[pos]) && pos - start < 3) {
            value = value * 10 + static_cast<unsigned>(s[pos] - '0');
            ++pos;
        }
        const std::size_t digits = pos - start;
        if (digits == 0 || value > 255) return std::nullopt;
        if (digits > 1 && s[start] == '0') return std::nullopt;
        out[field] = static_cast<std::uint8_t>(value);
    }
    if (pos != s.size()) return std::nullopt;  // also catches a fourth digit
    return out;
}

// One side of an optional "::": colon-separated groups of 1 to 4 hex digits,
// the last of which may be a dotted IPv4 tail when allow_v4_tail is set.
// Appends 16-bit groups to `groups` (the tail counts as two).
bool parse_groups(std::string_view s, bool allow_v4_tail, std::uint16_t* groups,
                  std::size_t& count) {
    if (s.empty()) return true;
    std::size_t pos = 0;
    while (true) {
        const std::size_t end = std::min(s.find(':', pos), s.size());
        const std::string_view field = s.substr(pos, end - pos);
        const bool last = end == s.size();
        if (last && allow_v4_tail && field.find('.') != std::string_view::npos) {
            const auto v4 = parse_v4(field);
            if (!v4 || count + 2 > 8) return false;
            groups[count++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
            groups[count++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
            return true;
        }
        // An empty field is a stray single ":" at either end or a ":::".
        if (field.empty() || field.size() > 4 || count >= 8) return false;
        unsigned value = 0;
        for (char c : field) {
            const int digit = hex_value(c);
            if (digit < 0) return false;
            value = value << 4 | static_cast<unsigned>(digit);
        }
        groups[count++] = static_cast<std::uint16_t>(value);
        if (last) return true;
        pos = end + 1;
    }
}

// RFC 4291 section 2.2: eight groups, or fewer around a single "::" that
// stands for one or more zero groups. RFC 5952 4.2.2 asks writers not to use
// "::" for a single zero group, but readers must still accept it
// (1::2:3:4:5:6:7 is valid).
std::optional<std::array<std::uint8_t, 16>> parse_v6(std::string_view s) {
    std::uint16_t head[8]{};
    std::uint16_t tail[8]{};
    std::size_t head_count = 0;
    std::size_t tail_count = 0;

    const std::size_t gap = s.find("::");
    if (gap == std::string_view::npos) {
        if (!parse_groups(s, true, head, head_count) || head_count != 8) return std::nullopt;
    } else {
        // find from gap + 1, so ":::" counts as a second "::".
        if (s.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
        if (!parse_groups(s.substr(0, gap), false, head, head_count)) return std::nullopt;
        if (!parse_groups(s.substr(gap + 2), true, tail, tail_count)) return std::nullopt;
        if (head_count + tail_count > 7) return std::nullopt;
    }

    std::array<std::uint8_t, 16> out{};
    auto put = [&out](std::size_t index, std::uint16_t group) {
        out[2 * index] = static_cast<std::uint8_t>(group >> 8);
        out[2 * index + 1] = static_cast<std::uint8_t>(group & 0xff);
    };
    for (std::size_t i = 0; i < head_count; ++i) put(i, head[i]);
    for (std::size_t i = 0; i < tail_count; ++i) put(8 - tail_count + i, tail[i]);
    return out;
}

}  // namespace

std::optional<IpAddress> parse_ip_literal(std::string_view text) noexcept {
    if (const auto v4 = parse_v4(text)) return IpAddress::v4(*v4);
    if (const auto v6 = parse_v6(text)) return IpAddress::v6(*v6);
    return std::nullopt;
}

std::string to_string(const IpAddress& a) {
    char buffer[INET6_ADDRSTRLEN] = {};
    const int af = a.family == IpAddress::Family::v4 ? AF_INET : AF_INET6;
    if (::inet_ntop(af, a.bytes.data(), buffer, sizeof buffer) == nullptr) return {};
    return buffer;
}

}  // namespace orvi::http
