// What the transport hands each request to. The connection knows nothing of
// routes or services: whoever starts the server gives it one handler.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "http/ip_address.hpp"
#include "http/message.hpp"

namespace orvi::http {

// A complete response for one request from this peer (absent when the
// socket could not name it); failures are responses, never exceptions.
// Called on the connection's executor.
using RequestHandler =
    std::function<asio::awaitable<Response>(const std::optional<PeerAddress>&, Request&)>;

// Shared by every connection of one listener, for the life of the server.
using SharedHandler = std::shared_ptr<const RequestHandler>;

}  // namespace orvi::http
