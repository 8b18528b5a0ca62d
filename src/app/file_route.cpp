#include "app/file_route.hpp"

#include "app/browser_guard.hpp"
#include "app/dav_route.hpp"

namespace orvi::app {

namespace asio = boost::asio;

namespace {

asio::awaitable<http::Response> checked_request(const AppState& state,
                                                const std::optional<http::PeerAddress>& peer,
                                                http::Request& req, fileapi::Endpoint endpoint) {
    if (!is_allowed(state, peer)) co_return access_denied();
    // Before the credentials, so a foreign page never gets to prompt for them.
    if (!from_own_origin(req.fields, state.allowed_origins)) co_return cross_origin_refused();
    if (auto refusal = refuse_credentials(state, req)) co_return std::move(*refusal);
    if (!state.file_api) co_return http::plain_text(404, "Not found");
    co_return co_await state.file_api->handle(endpoint, req);
}

}  // namespace

asio::awaitable<http::Response> file_api_entry(const AppState& state,
                                               const std::optional<http::PeerAddress>& peer,
                                               http::Request& req, fileapi::Endpoint endpoint) {
    http::Response res = co_await checked_request(state, peer, req, endpoint);
    // The editor always wants the file as it is now, and so do refusals.
    res.fields.set("cache-control", "no-store");
    co_return res;
}

}  // namespace orvi::app
