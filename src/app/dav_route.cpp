#include "app/dav_route.hpp"

#include "app/basic_auth.hpp"
#include "app/browser_guard.hpp"
#include "webdav/service.hpp"

namespace orvi::app {

namespace {

// Every credential failure gets the same answer, so a client cannot tell
// which check refused it.
http::Response unauthorized() {
    http::Response res;
    res.status = 401;
    res.fields.add("WWW-Authenticate", "Basic realm=\"WebDAV\"");
    res.body = std::string("Unauthorized");
    return res;
}

}  // namespace

std::optional<http::Response> refuse_credentials(const AppState& state, const http::Request& req) {
    // A guest server does not look at Authorization at all, not even a wrong one.
    if (!state.dav_guest &&
        !credentials_match(req.fields.find("authorization"), state.dav_user, state.dav_pass))
        return unauthorized();
    return std::nullopt;
}

boost::asio::awaitable<http::Response> dav_entry(const AppState& state,
                                                 const std::optional<http::PeerAddress>& peer,
                                                 http::Request& req) {
    if (!is_allowed(state, peer)) co_return access_denied();
    // Without a password nothing but these checks stands between the files and
    // every page the user's browser shows: the cross-origin layer lets any
    // origin send PUT, DELETE or MOVE. Clients that are not browsers send no
    // Origin or Sec-Fetch-Site, and some (HTTP/1.0 ones) no Host either.
    if (state.dav_guest &&
        !from_own_origin(req.fields, state.allowed_origins, MissingHost::admitted))
        co_return cross_origin_refused();
    if (auto refusal = refuse_credentials(state, req)) co_return std::move(*refusal);
    if (!state.dav_handler) co_return http::empty_response(501);
    co_return co_await state.dav_handler->handle(req);
}

}  // namespace orvi::app
