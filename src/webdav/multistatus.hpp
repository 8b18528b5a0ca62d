// Multi-Status (207) documents, RFC 4918 section 13.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/root_fs.hpp"
#include "http/message.hpp"

namespace orvi::webdav {

inline constexpr std::string_view kXmlContentType = "application/xml; charset=utf-8";
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n";

// "HTTP/1.1 403 Forbidden": the text of a D:status element.
std::string status_line(int status);

struct MemberStatus {
    std::string href;  // as href_for gives it; escaped when written
    int status = 0;
};

// The whole document: one D:response per member, each with one D:status,
// then the description when there is one.
std::string multistatus_document(const std::vector<MemberStatus>& members,
                                 std::string_view description = {});

// 207 with the XML content type.
http::Response multistatus_response(std::string document);

// The members of a collection operation that failed, each with the status
// its error maps to; when not all are listed, the description says how many
// more failed.
http::Response failure_multistatus(const content::TreeFailures& failures);

}  // namespace orvi::webdav
