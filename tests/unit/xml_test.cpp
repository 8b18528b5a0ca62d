/*
 * Checks what parse_xml makes of a request body: a tree of elements that carry their namespace,
 * local name, own text and children, or an empty result when the body is refused. The first tests
 * look into the tree; the two tables after them only ask whether a body is accepted. Small helpers
 * build bodies that sit exactly on the depth and element limits or one past them.
 */
#include "webdav/xml.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvi::webdav {
namespace {

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A chain of elements with the root as level 1: nested(2) is "<a><a></a></a>".
std::string nested(int depth) {
    return repeat("<a>", depth) + repeat("</a>", depth);
}

// The root counts too, hence the minus one: flat(3) is "<r><e/><e/></r>", three elements.
std::string flat(int elements) {
    return "<r>" + repeat("<e/>", elements - 1) + "</r>";
}

// Elements are matched by namespace URI and local name, so the prefixes Z and x play no part in
// the lookups. The URI with "|" and ":" shows that such characters do not upset the split between
// namespace and name.
TEST(ParseXml, Namespaces) {
    auto doc = parse_xml(
        "<propfind xmlns=\"DAV:\"><prop>"
        "<getetag/>"
        "<Z:Win32FileAttributes xmlns:Z=\"urn:schemas-microsoft-com:\"/>"
        "<x:color xmlns:x=\"urn:a|b:c\"/>"  // ":" and "|" inside a URI
        "<plain xmlns=\"\"/>"
        "</prop></propfind>");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->is("DAV:", "propfind"));
    const XmlElement* prop = doc->child("DAV:", "prop");
    ASSERT_NE(prop, nullptr);
    // Both checks have to end the test on failure, as the lines below go through the pointer and
    // index up to 3.
    ASSERT_EQ(prop->children.size(), 4u);
    EXPECT_TRUE(prop->children[0].is("DAV:", "getetag"));
    EXPECT_TRUE(prop->children[1].is("urn:schemas-microsoft-com:", "Win32FileAttributes"));
    EXPECT_TRUE(prop->children[2].is("urn:a|b:c", "color"));
    EXPECT_TRUE(prop->children[3].is("", "plain"));
    // xmlns="" cancels the inherited default namespace, so the element is found under "" but not
    // under "DAV:".
    EXPECT_EQ(prop->child("DAV:", "plain"), nullptr);
    EXPECT_EQ(doc->child("DAV:", "missing"), nullptr);
}

TEST(ParseXml, PrefixedRootAndNoNamespace) {
    auto doc = parse_xml("<D:propfind xmlns:D=\"DAV:\"><D:allprop/><bare/></D:propfind>");
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->is("DAV:", "propfind"));
    ASSERT_EQ(doc->children.size(), 2u);
    EXPECT_TRUE(doc->children[0].is("DAV:", "allprop"));
    // Binding the prefix D sets no default namespace, so an element without a prefix has none.
    EXPECT_TRUE(doc->children[1].is("", "bare"));
}

TEST(ParseXml, TextBelongsToItsOwnElement) {
    auto doc = parse_xml("<a>one <b>inner</b> two<c><![CDATA[<raw>]]></c>&amp;&lt;&#233;</a>");
    ASSERT_TRUE(doc);
    // Text before, between and after the children is joined without them: "one " and " two" meet
    // in two spaces, and "inner" stays with its child. &#233; becomes its two UTF-8 bytes.
    EXPECT_EQ(doc->text, "one  two&<\xC3\xA9");
    ASSERT_EQ(doc->children.size(), 2u);
    EXPECT_EQ(doc->children[0].text, "inner");
    // Inside CDATA the markup is plain text, so no element named raw arises.
    EXPECT_EQ(doc->children[1].text, "<raw>");
}

// An encoding may be declared in either case or left out, and US-ASCII passes because it is a
// subset of UTF-8. The last two rows are the largest depth and element count allowed.
TEST(ParseXml, Accepted) {
    const std::pair<const char*, std::string> cases[] = {
        {"utf8_declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>"},
        {"lower_case_declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
        {"ascii_declaration", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a/>"},
        {"no_encoding", "<?xml version=\"1.0\"?>\n<a/>\n"},
        {"utf8_bom", "\xEF\xBB\xBF<a/>"},
        {"comment_and_pi", "<!-- c --><?pi x?><a><!-- c --></a>"},
        {"utf8_text", "<a>\xC3\xA9\xE2\x82\xAC</a>"},
        {"depth_64", nested(64)},
        {"elements_10000", flat(10000)},
    };
    for (const auto& [name, body] : cases) EXPECT_TRUE(parse_xml(body)) << name;
}

// Every DOCTYPE row is refused, even the bare one without entities. Only UTF-8 input passes,
// whether the other encoding is declared or shows in the bytes, and the last two rows exceed the
// limits by one.
TEST(ParseXml, Refused) {
    // The bodies are std::string because the UTF-16 rows contain NUL bytes. Their lengths are
    // given by hand, for example 10 for a two-byte mark and four two-byte characters.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"whitespace", "  \n"},
        {"not_xml", "hello"},
        {"unclosed", "<a><b></a>"},
        {"truncated", "<a>"},
        {"two_roots", "<a/><b/>"},
        {"text_after_root", "<a/>x"},
        {"unbound_prefix", "<D:propfind/>"},
        {"undeclared_entity", "<a>&foo;</a>"},
        {"doctype", "<!DOCTYPE a><a/>"},
        {"billion_laughs",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
         "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
         "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
         "]><lolz>&lol3;</lolz>"},
        {"external_entity",
         "<!DOCTYPE a [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><a>&xxe;</a>"},
        {"parameter_entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><a/>"},
        {"external_dtd", "<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>"},
        {"latin1_declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"},
        {"utf16_declaration", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"},
        {"utf16_with_bom", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
        {"utf16_big_endian_bom", std::string("\xFE\xFF\0<\0a\0/\0>", 10)},
        {"utf16_without_bom", std::string("<\0a\0/\0>\0", 8)},
        {"invalid_utf8", "<a>\xFF</a>"},
        {"overlong_utf8", "<a>\xC0\xAF</a>"},
        {"depth_65", nested(65)},
        {"elements_10001", flat(10001)},
    };
    for (const auto& [name, body] : cases) EXPECT_FALSE(parse_xml(body)) << name;
}

}  // namespace
}  // namespace orvi::webdav
