// A WebSocket session seen by a service: messages in, text out, a close.
//
// A handler that accepts an upgrade returns a Response whose `websocket`
// member is set; the connection then completes the RFC 6455 handshake
// (websocket_session.cpp) and runs the session on that socket instead of
// reading further requests. Services never see Beast.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvi::http {

struct WebSocketMessage {
    bool binary = false;
    std::string data;  // the whole message, fragments joined
};

// RFC 6455 7.4.1 status codes the services use.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseTooBig = 1009;
inline constexpr std::uint16_t kCloseTryAgainLater = 1013;

// The connection's side. Every call is made on the connection's executor.
class WebSocketChannel {
public:
    virtual ~WebSocketChannel() = default;
    // The next whole message; nullopt once the peer closed, vanished or broke
    // the protocol (ec says which; a message over the limit is answered with
    // close 1009 by the channel itself). Pings are answered underneath.
    virtual boost::asio::awaitable<std::optional<WebSocketMessage>> read(
        boost::system::error_code& ec) = 0;
    // Queues a text message; messages go out in the order queued, also while
    // a read waits. Dropped once the session is closing.
    virtual void send_text(std::string text) = 0;
    // Sends what is queued, then the close frame, and waits for the peer's
    // close (bounded by the channel's own time-out).
    virtual boost::asio::awaitable<void> close(std::uint16_t code) = 0;
    virtual boost::asio::any_io_executor executor() = 0;
};

// The service's side, one per accepted upgrade. run() returns when the
// session is over; the connection then closes the socket.
class WebSocketHandler {
public:
    virtual ~WebSocketHandler() = default;
    virtual boost::asio::awaitable<void> run(WebSocketChannel& channel) = 0;
};

// The largest message (text or binary) a session accepts.
inline constexpr std::size_t kWebSocketMessageLimit = 64 * 1024;

}  // namespace orvi::http
