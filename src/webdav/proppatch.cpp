// PROPPATCH: the file system keeps no dead properties and cannot set the
// live ones, so every property of a well-formed request is refused.
#include "webdav/change_preconditions.hpp"
#include "webdav/multistatus.hpp"
#include "webdav/properties.hpp"
#include "webdav/propfind_writer.hpp"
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

}  // namespace

asio::awaitable<http::Response> handle_proppatch(DavRequest& req) {
    const auto names = parse_propertyupdate(req.body);
    if (!names) co_return error_response(400, req.errors);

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
