#include "webdav/xml.hpp"

#include <expat.h>

#include <cstdint>
#include <memory>

#include "webdav/xml_text.hpp"

namespace orvi::webdav {

namespace {

constexpr char kNsSeparator = '\x01';
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxElements = 10'000;

struct ParserDeleter {
    void operator()(XML_Parser p) const noexcept { XML_ParserFree(p); }
};

struct Builder {
    XML_Parser parser = nullptr;
    // The open elements, innermost last; each is moved into its parent when
    // it closes, so no pointers into growing vectors are ever held.
    std::vector<XmlElement> open;
    std::optional<XmlElement> root;
    std::size_t elements = 0;
    bool refused = false;

    void refuse() {
        refused = true;
        XML_StopParser(parser, XML_FALSE);
    }
};

Builder& builder(void* user) {
    return *static_cast<Builder*>(user);
}

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

void XMLCALL on_start(void* user, const XML_Char* name, const XML_Char**) {
    auto& b = builder(user);
    if (b.open.size() >= kMaxDepth || ++b.elements > kMaxElements) return b.refuse();
    XmlElement el;
    std::string_view full{name};
    if (auto sep = full.find(kNsSeparator); sep != std::string_view::npos) {
        el.ns.assign(full.substr(0, sep));
        el.name.assign(full.substr(sep + 1));
    } else {
        el.name.assign(full);
    }
    b.open.push_back(std::move(el));
}

void XMLCALL on_end(void* user, const XML_Char*) {
    auto& b = builder(user);
    if (b.open.empty()) return b.refuse();  // cannot happen with a sane expat
    XmlElement done = std::move(b.open.back());
    b.open.pop_back();
    if (b.open.empty()) {
        b.root = std::move(done);
    } else {
        b.open.back().children.push_back(std::move(done));
    }
}

void XMLCALL on_text(void* user, const XML_Char* s, int len) {
    auto& b = builder(user);
    // Character data outside the root element is only whitespace and is
    // not delivered here; inside, it belongs to the innermost open element.
    if (!b.open.empty()) b.open.back().text.append(s, std::size_t(len));
}

void XMLCALL on_doctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    builder(user).refuse();
}

void XMLCALL on_entity_decl(void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                            const XML_Char*, const XML_Char*, const XML_Char*) {
    builder(user).refuse();
}

// The parser is told the body is UTF-8 whatever it declares; a declaration
// naming any other encoding is refused rather than silently misread.
void XMLCALL on_xml_decl(void* user, const XML_Char*, const XML_Char* encoding, int) {
    if (encoding == nullptr) return;
    std::string_view enc{encoding};
    if (!ascii_iequals(enc, "utf-8") && !ascii_iequals(enc, "us-ascii")) builder(user).refuse();
}

}  // namespace

const XmlElement* XmlElement::child(std::string_view ns_uri,
                                    std::string_view local) const noexcept {
    for (const auto& c : children) {
        if (c.is(ns_uri, local)) return &c;
    }
    return nullptr;
}

std::optional<XmlElement> parse_xml(std::string_view body) {
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser{
        XML_ParserCreateNS("UTF-8", kNsSeparator)};
    if (!parser) return std::nullopt;
    XML_Parser p = parser.get();

    Builder b;
    b.parser = p;
    XML_SetUserData(p, &b);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_text);
    XML_SetStartDoctypeDeclHandler(p, on_doctype);
    XML_SetEntityDeclHandler(p, on_entity_decl);
    XML_SetXmlDeclHandler(p, on_xml_decl);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

    if (body.size() > std::size_t(INT32_MAX)) return std::nullopt;
    // expat lets a UTF-16 byte order mark, or the zero bytes of UTF-16 text,
    // outrank the encoding it was given. No XML text holds a NUL character.
    if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF") ||
        body.find('\0') != std::string_view::npos)
        return std::nullopt;
    auto status = XML_Parse(p, body.data(), int(body.size()), XML_TRUE);
    if (status != XML_STATUS_OK || b.refused || !b.root) return std::nullopt;
    return std::move(b.root);
}

void serialise_xml_content(const XmlElement& e, std::string& out) {
    // Between child elements, whitespace is the client's layout, not content.
    const bool blank = e.text.find_first_not_of(" \t\r\n") == std::string::npos;
    if (e.children.empty() || !blank) append_xml_text(out, e.text);
    for (const XmlElement& child : e.children) serialise_xml(child, out);
}

void serialise_xml(const XmlElement& e, std::string& out) {
    std::string tag;
    if (e.ns == kDavNs) {
        tag = "D:" + e.name;
        out += '<' + tag;
    } else {
        tag = e.name;
        out += '<' + tag + " xmlns=\"";
        append_xml_attribute(out, e.ns);
        out += '"';
    }
    if (e.text.empty() && e.children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    serialise_xml_content(e, out);
    out += "</" + tag + '>';
}

}  // namespace orvi::webdav
