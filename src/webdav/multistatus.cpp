/*
 * Builds the XML body of a 207 answer as one string and wraps it in a response. For a failed tree
 * operation, each listed error becomes an href and status pair, the pairs become the document, and
 * the finished text is moved into the response, which takes it unchecked.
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

std::string multistatus_document(const std::vector<MemberStatus>& members,
                                 std::string_view description) {
    std::string doc(kXmlDeclaration);
    doc += "<D:multistatus xmlns:D=\"DAV:\">\n";
    for (const MemberStatus& m : members) {
        doc += "<D:response><D:href>";
        // Escaping happens here, so members must carry the href unescaped; one escaped beforehand
        // would be escaped twice and name another resource.
        doc += xml_escape(m.href);
        doc += "</D:href><D:status>";
        doc += status_line(m.status);
        doc += "</D:status></D:response>\n";
    }
    if (!description.empty()) {
        doc += "<D:responsedescription>";
        doc += xml_escape(description);
        doc += "</D:responsedescription>\n";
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

http::Response failure_multistatus(const content::TreeFailures& failures) {
    std::vector<MemberStatus> members;
    members.reserve(failures.listed().size());
    for (const content::TreeFailure& f : failures.listed())
        members.push_back({href_for(f.path, f.collection), status_for_errno(f.error).status});
    // RFC 4918 14.16: multistatus may end with a responsedescription, the
    // place to say the list above is not the whole story.
    std::string description;
    // Zero leaves the description empty, and the document then has no responsedescription element.
    // One gives "1 more member failed and is not listed", three gives "3 more members failed and
    // are not listed".
    if (const std::size_t more = failures.unlisted())
        description = std::to_string(more) + " more " + (more == 1 ? "member" : "members") +
                      " failed and " + (more == 1 ? "is" : "are") + " not listed";
    return multistatus_response(multistatus_document(members, description));
}

}  // namespace orvi::webdav
