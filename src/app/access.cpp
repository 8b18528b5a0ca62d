#include "app/access.hpp"

#include "app/basic_auth.hpp"
#include "app/browser_guard.hpp"

namespace orvi::app {

namespace {

// Every credential failure gets the same answer, so a client cannot tell
// which check refused it.
http::Response unauthorized() {
    http::Response res;
    res.status = 401;
    // RFC 7617: the account is compared as UTF-8 (Latin-1 is accepted too).
    res.fields.add("WWW-Authenticate", "Basic realm=\"WebDAV\", charset=\"UTF-8\"");
    res.body = std::string("Unauthorized");
    return res;
}

std::optional<http::Response> refuse_dav(const AppState& state, const http::Request& req) {
    // Without a password nothing but these checks stands between the files and
    // every page the user's browser shows: the cross-origin layer lets any
    // origin send PUT, DELETE or MOVE. Clients that are not browsers send no
    // Origin or Sec-Fetch-Site, and some (HTTP/1.0 ones) no Host either.
    if (state.dav_guest &&
        !from_own_origin(req.fields, state.allowed_origins, MissingHost::admitted))
        return cross_origin_refused();
    return refuse_credentials(state, req);
}

std::optional<http::Response> refuse_file_api(const AppState& state, const http::Request& req) {
    // Before the credentials, so a foreign page never gets to prompt for them.
    if (!from_own_origin(req.fields, state.allowed_origins)) return cross_origin_refused();
    return refuse_credentials(state, req);
}

}  // namespace

std::optional<http::Response> refuse_credentials(const AppState& state, const http::Request& req) {
    // A guest server does not look at Authorization at all, not even a wrong one.
    if (!state.dav_guest &&
        !credentials_match(req.fields.find("authorization"), state.dav_user, state.dav_pass))
        return unauthorized();
    return std::nullopt;
}

std::optional<http::Response> refuse_access(const AppState& state,
                                            const std::optional<http::PeerAddress>& peer,
                                            const http::Request& req, Access access) {
    std::optional<http::Response> refusal;
    if (!is_allowed(state, peer))
        refusal = access_denied();
    else if (access == Access::dav)
        refusal = refuse_dav(state, req);
    else if (access == Access::file_api || access == Access::voice)
        refusal = refuse_file_api(state, req);
    // The editor never keeps an answer of its endpoints, a refusal included;
    // file_route.cpp marks the admitted ones alike.
    if (refusal && access == Access::file_api) refusal->fields.set("cache-control", "no-store");
    return refusal;
}

}  // namespace orvi::app
