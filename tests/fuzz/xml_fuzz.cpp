// WebDAV request bodies and the LOCK request fields. A parsed document stays
// within the depth and element limits, and written out again (every element
// declaring its namespace) parses to the same tree; text escaped for a
// response parses back to itself; the Timeout grant never exceeds its cap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "http/utf8.hpp"
#include "webdav/lock_token.hpp"
#include "webdav/timeout.hpp"
#include "webdav/xml.hpp"
#include "webdav/xml_text.hpp"

namespace {

using orvi::webdav::XmlElement;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Character references for everything markup or normalisation would change.
void escape(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\r':
                out += "&#13;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\t':
                out += "&#9;";
                break;
            default:
                out += c;
        }
    }
}

void write(const XmlElement& e, std::string& out) {
    out += '<' + e.name + " xmlns=\"";
    escape(out, e.ns);
    out += "\">";
    escape(out, e.text);
    for (const XmlElement& c : e.children) write(c, out);
    out += "</" + e.name + '>';
}

bool same(const XmlElement& a, const XmlElement& b) {
    if (a.ns != b.ns || a.name != b.name || a.text != b.text) return false;
    if (a.children.size() != b.children.size()) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!same(a.children[i], b.children[i])) return false;
    return true;
}

// Depth of the tree and number of elements in it, with the names checked.
void measure(const XmlElement& e, std::size_t depth, std::size_t& max_depth, std::size_t& count) {
    require(!e.name.empty(), "element without a name");
    require(orvi::http::is_valid_utf8(e.text) && orvi::http::is_valid_utf8(e.name) &&
                orvi::http::is_valid_utf8(e.ns),
            "parsed text is not UTF-8");
    ++count;
    if (depth > max_depth) max_depth = depth;
    for (const XmlElement& c : e.children) measure(c, depth + 1, max_depth, count);
}

void check_document(std::string_view body) {
    const std::optional<XmlElement> root = orvi::webdav::parse_xml(body);
    if (!root) return;
    std::size_t depth = 0, count = 0;
    measure(*root, 1, depth, count);
    require(depth <= 64, "nesting limit");
    require(count <= 10000, "element limit");

    std::string again;
    write(*root, again);
    const std::optional<XmlElement> back = orvi::webdav::parse_xml(again);
    require(back && same(*root, *back), "tree does not survive being written out");
}

void check_text(std::string_view text) {
    if (!orvi::webdav::is_xml_text(text)) return;
    std::string doc = "<a>";
    orvi::webdav::append_xml_text(doc, text);
    doc += "</a>";
    const auto parsed = orvi::webdav::parse_xml(doc);
    require(parsed.has_value(), "escaped text is not well-formed");
    // The parser turns a CR (alone or before LF) into LF, as XML requires.
    std::string expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            expected += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            expected += text[i];
        }
    }
    require(parsed->text == expected, "escaped text parses to other text");
}

void check_lock_fields(std::string_view value) {
    for (unsigned cap : {0u, 1u, 3600u, 604800u})
        require(orvi::webdav::lock_timeout_seconds(value, cap) <= cap, "timeout above its cap");
    if (const auto token = orvi::webdav::lock_token_from_if(value)) {
        require(token->starts_with("opaquetoken:"), "If token of another kind");
        require(value.find(*token) != std::string_view::npos, "If token not in the field");
        (void)orvi::webdav::parse_lock_token(*token);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_document(input);
    check_text(input);
    check_lock_fields(input);
    return 0;
}
