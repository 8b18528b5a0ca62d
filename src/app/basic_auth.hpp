// HTTP Basic credentials (RFC 7617) against the one configured account.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::app {

// True when `authorization` (the first Authorization field, or null) is
// printable ASCII (tabs allowed), starts with "Basic " exactly, carries
// strict Base64 of "user:password" (split at the first ":"), and both parts
// equal the account's byte for byte. Decoded bytes that are not valid UTF-8
// are read as ISO-8859-1 and compared in their UTF-8 form. Without a
// password nothing is accepted.
bool credentials_match(const std::string* authorization, std::string_view user,
                       const std::optional<std::string>& pass);

// Equality whose running time depends only on the lengths of the two inputs,
// never on where they differ or on how their lengths compare: both sides are
// reduced to SHA-256 digests first, and the digests are compared in full.
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

using Sha256Digest = std::array<std::uint8_t, 32>;
// FIPS 180-4 SHA-256, only as the fixed-size step of constant_time_equal.
Sha256Digest sha256(std::string_view data) noexcept;

}  // namespace orvi::app
