/*
 * Checks the escaping of text and attribute values for XML output, with one table that runs each
 * input through both appending functions and xml_escape.
 */
#include "webdav/xml_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvi::webdav {
namespace {

TEST(XmlText, EscapesTextAndAttributes) {
    struct Case {
        std::string in;
        std::string text;
        // Differs from text only in the double quote, which would end the attribute: "\"&\"" keeps
        // its quotes as text and gets &quot; here. Input that looks escaped is escaped again, so
        // "&amp;" becomes "&amp;amp;".
        std::string attribute;
    };
    const std::vector<Case> cases = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"\"&\"", "\"&amp;\"", "&quot;&amp;&quot;"},
        {"\xC3\xA9\t\n", "\xC3\xA9\t\n", "\xC3\xA9\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // Starts with a character in place, to show that the function appends and does not
        // overwrite.
        std::string text = "<";
        append_xml_text(text, c.in);
        EXPECT_EQ(text, "<" + c.text);
        EXPECT_EQ(xml_escape(c.in), c.text);
        std::string attribute = "=";
        append_xml_attribute(attribute, c.in);
        EXPECT_EQ(attribute, "=" + c.attribute);
    }
}

}  // namespace
}  // namespace orvi::webdav
