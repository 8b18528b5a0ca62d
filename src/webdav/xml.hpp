// Reading the small XML documents WebDAV requests carry (PROPFIND,
// PROPPATCH, LOCK bodies), namespace-aware.
//
// The bodies are at most 64 KiB, so a tree is cheap. Documents with a
// DOCTYPE or any entity declaration are refused outright: nothing a WebDAV
// client sends needs them, and refusing them is the safe answer to entity
// expansion and external entities.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::webdav {

inline constexpr std::string_view kDavNs = "DAV:";

struct XmlElement {
    std::string ns;    // namespace URI, empty when the element has none
    std::string name;  // local name
    std::string text;  // character data directly inside, concatenated
    std::vector<XmlElement> children;
    // Namespace declarations and attributes are not kept: no request body
    // here needs attributes.

    bool is(std::string_view ns_uri, std::string_view local) const noexcept {
        return ns == ns_uri && name == local;
    }
    // First child with that name, or nullptr.
    const XmlElement* child(std::string_view ns_uri, std::string_view local) const noexcept;
};

// The document's root element, or nothing when the body is not well-formed
// XML, is not UTF-8, declares a DOCTYPE or an entity, or nests deeper than
// 64 levels / holds more than 10,000 elements.
std::optional<XmlElement> parse_xml(std::string_view body);

// An element written out again. The parser keeps no attributes, no prefixes
// and no order between text and child elements, so it comes back equivalent
// rather than verbatim: DAV: elements with the "D" prefix (declared by the
// document around it), every other element declaring its own default
// namespace, the text before the children.
void serialise_xml(const XmlElement& e, std::string& out);
// Only what is inside the element: its text, then its children.
void serialise_xml_content(const XmlElement& e, std::string& out);

}  // namespace orvi::webdav
