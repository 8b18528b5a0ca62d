/*
 * Checks the peer's address before anything else, so a refused client gets the access-denied
 * answer whether or not a handler is set; an allowed one without a handler gets 501.
 */
#include "webdav/entry.hpp"

#include "webdav/service.hpp"

namespace orvi::webdav {

boost::asio::awaitable<http::Response> dav_entry(const http::AppState& state,
                                                 const std::optional<http::PeerAddress>& peer,
                                                 http::Request& req) {
    if (!http::is_allowed(state, peer)) co_return http::access_denied();
    // TODO(credentials): guest switch and Basic credentials come here.
    if (!state.dav_handler) co_return http::empty_response(501);
    co_return co_await state.dav_handler->handle(req);
}

}  // namespace orvi::webdav
