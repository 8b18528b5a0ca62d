// The handler behind "/dav" and every path below "/dav/".
#pragma once

#include <optional>

#include "http/app_state.hpp"
#include "http/message.hpp"

namespace orvi::webdav {

boost::asio::awaitable<http::Response> dav_entry(const http::AppState& state,
                                                 const std::optional<http::PeerAddress>& peer,
                                                 http::Request& req);

}  // namespace orvi::webdav
