// Text written into the XML answers: character data, attribute values, and
// the check that a string can stand in a document at all.
#pragma once

#include <string>
#include <string_view>

namespace orvi::webdav {

// Character data with "&", "<" and ">" escaped.
void append_xml_text(std::string& out, std::string_view text);
std::string xml_escape(std::string_view text);

// A value between double quotes: as character data, and '"' as well.
void append_xml_attribute(std::string& out, std::string_view text);

// True when the text can stand in XML character data: valid UTF-8 holding
// only characters XML 1.0 allows.
bool is_xml_text(std::string_view text) noexcept;

}  // namespace orvi::webdav
