// POST /rpc: a placeholder that answers every call with one fixed error.
#pragma once

#include <optional>

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

namespace asio = boost::asio;

// The largest body the endpoint buffers (2 MiB).
inline constexpr std::size_t kRpcBodyLimit = 2'097'152;

// The fixed reply: compact JSON with members in byte order of their names.
const std::string& rpc_reply_text();

asio::awaitable<http::Response> rpc_handler(const AppState& state,
                                            const std::optional<http::PeerAddress>& peer,
                                            http::Request& req);

}  // namespace orvi::app
