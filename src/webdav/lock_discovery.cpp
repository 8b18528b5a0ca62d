/*
 * Writes locks as XML fragments and wraps a refusal's reason in an error document. The fragments
 * use the prefix D without declaring it, so the document they are appended to has to bind it to
 * "DAV:". precondition_error builds a whole document and declares the prefix itself.
 */
#include "webdav/lock_discovery.hpp"

#include <algorithm>
#include <chrono>

#include "webdav/multistatus.hpp"
#include "webdav/path.hpp"
#include "webdav/xml_text.hpp"

namespace orvi::webdav {

void append_active_lock(std::string& out, const locks::Lock& lock) {
    using namespace std::chrono;
    // The cast drops fractions, so 59.9 seconds left are reported as Second-59. A lock already
    // past its expiry gives a negative count, which is raised to 0 below.
    const auto left = duration_cast<seconds>(lock.expires - steady_clock::now()).count();
    out += "<D:activelock><D:locktype><D:write/></D:locktype>";
    out += lock.scope == locks::Scope::shared ? "<D:lockscope><D:shared/></D:lockscope>"
                                              : "<D:lockscope><D:exclusive/></D:lockscope>";
    out += lock.depth == locks::Depth::infinity ? "<D:depth>infinity</D:depth>"
                                                : "<D:depth>0</D:depth>";
    // Appended as it stands, being markup already, while the token and the root are text and get
    // escaped.
    out += lock.owner_xml;
    out += "<D:timeout>Second-" + std::to_string(std::max<long long>(left, 0)) + "</D:timeout>";
    out += "<D:locktoken><D:href>" + xml_escape(lock.token) + "</D:href></D:locktoken>";
    out += "<D:lockroot><D:href>" + xml_escape(href_for(lock.root, lock.root_collection)) +
           "</D:href></D:lockroot></D:activelock>";
}

void append_lock_discovery(std::string& out, const std::vector<locks::Lock>& locks) {
    if (locks.empty()) {
        out += "<D:lockdiscovery/>";
        return;
    }
    out += "<D:lockdiscovery>";
    for (const locks::Lock& lock : locks) append_active_lock(out, lock);
    out += "</D:lockdiscovery>";
}

http::Response precondition_error(int status, std::string_view element, const ErrorContext& ctx) {
    // Starts from the empty error answer to keep its status and client-dependent fields; the
    // connection is not marked for closing.
    http::Response res = error_response(status, ctx);
    std::string doc(kXmlDeclaration);
    doc += "<D:error xmlns:D=\"DAV:\">\n";
    doc += element;
    doc += "\n</D:error>\n";
    res.fields.add("Content-Type", std::string(kXmlContentType));
    res.body = std::move(doc);
    return res;
}

}  // namespace orvi::webdav
