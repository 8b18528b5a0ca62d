/*
 * Escapes text for XML output and checks whether a string may appear in XML at all. The append
 * functions and xml_escape share one scanner, which differs only in whether double quotes are
 * replaced. Escaping does not validate, so a caller with arbitrary bytes needs is_xml_text as
 * well.
 */
#include "webdav/xml_text.hpp"

#include "http/utf8.hpp"

namespace orvi::webdav {

namespace {

void append_escaped(std::string& out, std::string_view text, bool quote) {
    // Start of the run not yet copied. For "a<b" the hit at index 1 flushes "a", adds the entity
    // and moves this to 2; the final append writes "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view entity;
        switch (text[i]) {
            case '&':
                entity = "&amp;";
                break;
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '"':
                if (!quote) continue;
                entity = "&quot;";
                break;
            default:
                continue;
        }
        out.append(text.data() + plain, i - plain);
        out += entity;
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
}

}  // namespace

void append_xml_text(std::string& out, std::string_view text) {
    append_escaped(out, text, false);
}

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_xml_text(out, text);
    return out;
}

void append_xml_attribute(std::string& out, std::string_view text) {
    append_escaped(out, text, true);
}

bool is_xml_text(std::string_view text) noexcept {
    bool ascii = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // The mask below ignores the lowest bit, so one test matches both BE and BF as third byte.
        // Truncated sequences are left to the UTF-8 check.
        if (c >= 0x80) {
            ascii = false;
            // U+FFFE and U+FFFF are not XML characters.
            if (c == 0xEF && i + 2 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
                return false;
        }
    }
    return ascii || http::is_valid_utf8(text);
}

}  // namespace orvi::webdav
