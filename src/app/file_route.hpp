// The route of the editor's file endpoints (with --file-api), for a request
// the route's access checks (Access::file_api) have admitted.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>

#include "app/app_state.hpp"
#include "fileapi/file_api.hpp"
#include "http/ip_address.hpp"
#include "http/message.hpp"

namespace orvi::app {

// The endpoint's answer, with "cache-control: no-store" like the route's
// refusals.
boost::asio::awaitable<http::Response> file_api_entry(const AppState& state,
                                                      const std::optional<http::PeerAddress>& peer,
                                                      http::Request& req,
                                                      fileapi::Endpoint endpoint);

// GET /api/events: the change feed's stream of server-sent events.
boost::asio::awaitable<http::Response> events_entry(const AppState& state);

}  // namespace orvi::app
