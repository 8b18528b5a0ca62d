// PROPPATCH. Without dead properties (--dav-props) the file system keeps
// none and cannot set the live ones, so every property of a well-formed
// request is refused; with them, webdav/proppatch_store.cpp applies it.
#include <algorithm>

#include "webdav/change_preconditions.hpp"
#include "webdav/multistatus.hpp"
#include "webdav/properties.hpp"
#include "webdav/propfind_writer.hpp"
#include "webdav/proppatch_store.hpp"
#include "webdav/xml.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// The names a propertyupdate sets or removes; nothing when the body is not
// one (RFC 4918 14.19: one or more set or remove, each holding a prop).
std::optional<std::vector<PropertyName>> parse_propertyupdate(std::string_view body) {
    const std::optional<XmlElement> root = parse_xml(body);
    if (!root || !root->is(kDavNs, "propertyupdate")) return std::nullopt;
    std::vector<PropertyName> names;
    bool any = false;
    for (const XmlElement& c : root->children) {
        if (!c.is(kDavNs, "set") && !c.is(kDavNs, "remove")) continue;
        const XmlElement* prop = c.child(kDavNs, "prop");
        if (!prop) return std::nullopt;
        any = true;
        for (const XmlElement& p : prop->children) names.push_back({p.ns, p.name});
    }
    if (!any) return std::nullopt;
    return names;
}

// The set and remove instructions in document order.
std::optional<std::vector<PropInstruction>> parse_instructions(std::string_view body) {
    std::optional<XmlElement> root = parse_xml(body);
    if (!root || !root->is(kDavNs, "propertyupdate")) return std::nullopt;
    std::vector<PropInstruction> out;
    for (XmlElement& c : root->children) {
        const bool set = c.is(kDavNs, "set");
        if (!set && !c.is(kDavNs, "remove")) continue;
        const XmlElement* prop = c.child(kDavNs, "prop");
        for (const XmlElement& p : prop->children) out.push_back({set, p});
    }
    return out;
}

// One response with a propstat per status, the names as empty elements.
std::string proppatch_answer(std::string_view href, const std::vector<PropStatus>& statuses) {
    std::string doc(kXmlDeclaration);
    doc += "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>";
    doc += href;
    doc += "</D:href>";
    std::vector<int> seen;
    for (const PropStatus& s : statuses) {
        if (std::find(seen.begin(), seen.end(), s.status) != seen.end()) continue;
        seen.push_back(s.status);
        doc += "<D:propstat><D:prop>";
        for (const PropStatus& t : statuses) {
            if (t.status != s.status) continue;
            append_dead_property(doc, {t.ns, t.local, {}});
        }
        doc += "</D:prop><D:status>";
        doc += status_line(s.status);
        doc += "</D:status></D:propstat>";
    }
    doc += "</D:response></D:multistatus>\n";
    return doc;
}

asio::awaitable<http::Response> store_proppatch(DavRequest& req) {
    auto instructions = parse_instructions(req.body);
    struct stat st {};
    std::vector<PropStatus> statuses;
    int err = 0;
    bool permitted = true;
    co_await req.pool().run([&] {
        if ((err = req.fs().stat(req.path.path, st))) return;
        if (!(permitted = change_permitted(conditionals_from(req.http.fields), &st))) return;
        statuses = apply_proppatch(req.fs(), req.path.path, *instructions);
    });
    if (err) co_return errno_response(err, req.errors);
    if (!permitted) co_return error_response(412, req.errors);
    co_return multistatus_response(
        proppatch_answer(href_for(req.path.path, S_ISDIR(st.st_mode)), statuses));
}

}  // namespace

asio::awaitable<http::Response> handle_proppatch(DavRequest& req) {
    const auto names = parse_propertyupdate(req.body);
    if (!names) co_return error_response(400, req.errors);
    if (req.service.dead_properties()) co_return co_await store_proppatch(req);

    struct stat st {};
    const int err = co_await req.pool().run([&] { return req.fs().stat(req.path.path, st); });
    if (err) co_return errno_response(err, req.errors);
    if (!change_permitted(conditionals_from(req.http.fields), &st))
        co_return error_response(412, req.errors);

    // "403 Forbidden: The client, for reasons the server chooses not to
    // specify, cannot alter one of the properties" (RFC 4918 9.2.1): true of
    // every property here. Nothing is changed, so the request as a whole
    // also honours PROPPATCH's all-or-nothing rule.
    const PropfindWriter writer(PropfindMode::prop, *names, false);
    std::string doc = writer.prolog();
    writer.append_status_response(doc, href_for(req.path.path, S_ISDIR(st.st_mode)),
                                  names->empty() ? 200 : 403);
    doc += PropfindWriter::epilog();
    co_return multistatus_response(std::move(doc));
}

}  // namespace orvi::webdav
