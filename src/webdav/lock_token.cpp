/*
 * Keeps a lock's depth and scope in the token text: new_lock_token writes them after a random
 * UUID, and parse_lock_token reads them back with no table in between. For a refresh,
 * lock_token_from_if first finds the token in the If header. The UUID only tells tokens apart;
 * parsing ignores it.
 */
#include "webdav/lock_token.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace orvi::webdav {

std::string uuid_v4_text(std::array<unsigned char, 16> bytes) {
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // variant 10xx (RFC 4122)
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0x0f];
    }
    return out;
}

std::string new_lock_token(LockShape shape) {
    std::array<unsigned char, 16> bytes;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes at got until all 16 are filled.
    for (std::size_t got = 0; got < bytes.size();) {
        const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        got += static_cast<std::size_t>(n);
    }
    std::string token(kLockTokenScheme);
    token += uuid_v4_text(bytes);
    token += shape.depth == LockDepth::infinity ? "/I" : "/0";
    token += shape.scope == LockScope::shared ? "/S" : "/E";
    return token;
}

LockShape parse_lock_token(std::string_view token) {
    std::string_view fields[3];
    // The third field also stops at a slash, so "u/I/S/x" still reads as shared.
    for (std::string_view& field : fields) {
        const auto slash = token.find('/');
        field = token.substr(0, slash);
        if (slash == std::string_view::npos) break;
        token.remove_prefix(slash + 1);
    }
    return {fields[1] == "I" ? LockDepth::infinity : LockDepth::zero,
            fields[2] == "S" ? LockScope::shared : LockScope::exclusive};
}

std::optional<std::string> lock_token_from_if(std::string_view header) {
    bool in_list = false;
    for (std::size_t i = 0; i < header.size(); ++i) {
        switch (header[i]) {
            case '(':
                in_list = true;
                break;
            case ')':
                in_list = false;
                break;
            case '[': {
                // An entity tag: its quoted part may hold "<", ")" or "]".
                bool quoted = false;
                while (++i < header.size() && (quoted || header[i] != ']'))
                    if (header[i] == '"') quoted = !quoted;
                break;
            }
            case '<': {
                const auto end = header.find('>', i + 1);
                if (end == std::string_view::npos) return std::nullopt;
                const std::string_view url = header.substr(i + 1, end - i - 1);
                if (in_list && url.starts_with(kLockTokenScheme)) return std::string(url);
                // Jumping to the ">" keeps parentheses inside a URL from changing in_list. In </a>
                // (["x)"] <opaquetoken:u/0/S>) the first URL is outside a list, the entity tag is
                // skipped whole, and the last URL is returned.
                i = end;
                break;
            }
            default:
                break;
        }
    }
    return std::nullopt;
}

}  // namespace orvi::webdav
