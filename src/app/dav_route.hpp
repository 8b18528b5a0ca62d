// The handler behind "/dav" and every path below "/dav/", for a request
// the route's access checks (Access::dav) have admitted.
#pragma once

#include <optional>

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

// The WebDAV service's answer, or 501 without a service.
boost::asio::awaitable<http::Response> dav_entry(const AppState& state,
                                                 const std::optional<http::PeerAddress>& peer,
                                                 http::Request& req);

}  // namespace orvi::app
