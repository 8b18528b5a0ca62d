#include "fileapi/attachment_name.hpp"

#include "http/message.hpp"

namespace orvi::fileapi {

namespace {

// RFC 8187 attr-char, sent as it is in filename*: a token character other
// than the three that mean something there.
bool attr_char(unsigned char c) {
    return http::is_token_char(c) && c != '*' && c != '\'' && c != '%';
}

}  // namespace

std::string attachment_disposition(std::string_view name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "attachment; filename=\"";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        out += c < 0x20 || c > 0x7e || c == '"' || c == '\\' ? '_' : ch;
    }
    out += "\"; filename*=UTF-8''";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (attr_char(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

}  // namespace orvi::fileapi
