// IP address values as the allow-list compares them: the family is part of the
// value, so 127.0.0.1 and ::ffff:127.0.0.1 are different addresses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::http {

struct IpAddress {
    enum class Family : std::uint8_t { v4, v6 };

    Family family = Family::v4;
    std::array<std::uint8_t, 16> bytes{};  // v4 uses the first four

    static IpAddress v4(std::array<std::uint8_t, 4> b) noexcept;
    static IpAddress v6(const std::array<std::uint8_t, 16>& b) noexcept;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

struct IpAddressHash {
    std::size_t operator()(const IpAddress& a) const noexcept;
};

// Strict literal forms only: dotted-decimal IPv4 without leading zeros, or the
// RFC 4291 section 2.2 text form of IPv6 (with an optional dotted IPv4 tail).
// No brackets, zone ids, prefixes, ports or host names.
std::optional<IpAddress> parse_ip_literal(std::string_view text) noexcept;

// Conventional text form (inet_ntop style), for diagnostics and tests.
std::string to_string(const IpAddress& a);

// The remote end of a TCP connection.
struct PeerAddress {
    IpAddress ip;
    std::uint16_t port = 0;
};

}  // namespace orvi::http
