// The handler behind "/dav" and every path below "/dav/", and the access
// checks it shares with the file endpoints.
#pragma once

#include <optional>

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

// Guest access or the Basic credentials: 401 with a challenge, one answer
// for every credential failure. nullopt: admitted.
std::optional<http::Response> refuse_credentials(const AppState& state, const http::Request& req);

boost::asio::awaitable<http::Response> dav_entry(const AppState& state,
                                                 const std::optional<http::PeerAddress>& peer,
                                                 http::Request& req);

}  // namespace orvi::app
