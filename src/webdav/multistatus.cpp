/*
 * Builds the XML of a 207 answer by appending to one string, then wraps it in a response. A list
 * of tree failures becomes MemberStatus entries, then the document, then the response.
 */
#include "webdav/multistatus.hpp"

#include "http/status_text.hpp"
#include "webdav/errors.hpp"
#include "webdav/path.hpp"
#include "webdav/xml_text.hpp"

namespace orvi::webdav {

std::string status_line(int status) {
    return "HTTP/1.1 " + std::to_string(status) + " " + std::string(http::reason_phrase(status));
}

std::string multistatus_document(const std::vector<MemberStatus>& members) {
    std::string doc(kXmlDeclaration);
    doc += "<D:multistatus xmlns:D=\"DAV:\">\n";
    for (const MemberStatus& m : members) {
        doc += "<D:response><D:href>";
        // An href goes in as element text, so markup characters in it must not reach the document
        // raw.
        doc += xml_escape(m.href);
        doc += "</D:href><D:status>";
        doc += status_line(m.status);
        doc += "</D:status></D:response>\n";
    }
    doc += "</D:multistatus>\n";
    return doc;
}

http::Response multistatus_response(std::string document) {
    http::Response res;
    res.status = 207;
    res.fields.add("content-type", std::string(kXmlContentType));
    res.body = std::move(document);
    return res;
}

// Keeps the order of the failures. An empty list still gives a 207, with no D:response inside.
http::Response failure_multistatus(const std::vector<content::TreeFailure>& failures) {
    std::vector<MemberStatus> members;
    members.reserve(failures.size());
    for (const content::TreeFailure& f : failures)
        members.push_back({href_for(f.path, f.collection), status_for_errno(f.error).status});
    return multistatus_response(multistatus_document(members));
}

}  // namespace orvi::webdav
