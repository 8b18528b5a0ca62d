// Lock tokens that carry their own lock: nothing is recorded, so a refresh
// learns the depth and scope of the lock from the token alone.
//
//   opaquetoken:<random version-4 UUID>/<I|0>/<S|E>
//
// The second field is the depth ("I" infinity, "0"), the third the scope
// ("S" shared, "E" exclusive).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::webdav {

inline constexpr std::string_view kLockTokenScheme = "opaquetoken:";

enum class LockDepth { zero, infinity };
enum class LockScope { exclusive, shared };

struct LockShape {
    LockDepth depth = LockDepth::infinity;
    LockScope scope = LockScope::exclusive;
    bool operator==(const LockShape&) const = default;
};

// 16 bytes as a version-4 UUID in lower-case hex with hyphens: the version
// and variant bits are overwritten, the other 122 bits kept.
std::string uuid_v4_text(std::array<unsigned char, 16> bytes);

// A fresh token from the kernel's random source (getrandom); throws
// std::system_error when no randomness can be had.
std::string new_lock_token(LockShape shape);

// Whatever follows the second and third "/" decides: "I" is infinity and
// "S" shared, anything else (a missing field too) depth 0 and exclusive.
LockShape parse_lock_token(std::string_view token);

// The first state token in an If header (RFC 4918 10.4) that is one of ours:
// a Coded-URL inside a list's parentheses starting with "opaquetoken:".
// Resource tags and entity tags are skipped.
std::optional<std::string> lock_token_from_if(std::string_view if_header);

}  // namespace orvi::webdav
