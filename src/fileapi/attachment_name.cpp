#include "fileapi/attachment_name.hpp"

namespace orvi::fileapi {

namespace {

// RFC 8187 attr-char: sent as it is in filename*.
bool attr_char(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!':
        case '#':
        case '$':
        case '&':
        case '+':
        case '-':
        case '.':
        case '^':
        case '_':
        case '`':
        case '|':
        case '~':
            return true;
        default:
            return false;
    }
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
