// The route table and the one entry point the connection calls per request.
#pragma once

#include <optional>
#include <string_view>

#include "app/access.hpp"
#include "app/app_state.hpp"
#include "fileapi/file_api.hpp"
#include "http/message.hpp"
#include "http/request_handler.hpp"

namespace orvi::app {

namespace asio = boost::asio;

enum class Route { file_browser, single_file_editor, rpc, dav, file_api, events, voice, asset };

struct RouteMatch {
    Route route;
    // The methods of a fixed route as its "allow" value; empty for the
    // catch-all rows, which take every method.
    std::string_view allow;
    // The checks the router runs before the row's handler.
    Access access;
    // Which file endpoint, for Route::file_api.
    fileapi::Endpoint endpoint = fileapi::Endpoint::files;
};

// Paths are compared byte for byte as received: no decoding, no case folding,
// no slash merging. The first matching row wins. The file endpoints
// (/api/...) are rows only when `file_api` is set, /ws/voice only when
// `voice` is.
RouteMatch match_route(std::string_view path, bool file_api = false, bool voice = false) noexcept;

// One row without the two layers: the 405 for a method a fixed row does not
// take, then the row's access checks, then its handler.
asio::awaitable<http::Response> run_route(const AppState& state,
                                          const std::optional<http::PeerAddress>& peer,
                                          http::Request& req, const RouteMatch& match);

// Routes the request and runs it through both layers. Never throws for a
// failure of the request: every failure is a response.
asio::awaitable<http::Response> handle_request(const AppState& state,
                                               const std::optional<http::PeerAddress>& peer,
                                               http::Request& req);

// handle_request over `state` as the handler a listener serves with; it
// keeps the state alive.
http::SharedHandler make_router(std::shared_ptr<const AppState> state);

}  // namespace orvi::app
