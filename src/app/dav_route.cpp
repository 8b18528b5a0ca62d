/*
 * Passes the request by reference to the WebDAV service in the state and returns its response
 * unchanged; the peer address goes unused here.
 */
#include "app/dav_route.hpp"

#include "webdav/service.hpp"

namespace orvi::app {

boost::asio::awaitable<http::Response> dav_entry(const AppState& state,
                                                 const std::optional<http::PeerAddress>&,
                                                 http::Request& req) {
    if (!state.dav_handler) co_return http::empty_response(501);
    co_return co_await state.dav_handler->handle(req);
}

}  // namespace orvi::app
