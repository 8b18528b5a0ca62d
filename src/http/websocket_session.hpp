// The connection's half of an accepted WebSocket upgrade (RFC 6455): the
// handshake answer, the frames, the close. Only connection.cpp includes it.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include "http/message.hpp"

namespace orvi::http {

// Starts a task on the socket's executor that answers the upgrade `req`
// (`buffer` holds what was read after its head) with 101, adding the fields
// of `res` the layers set, then runs res.websocket until the session ends
// and closes the socket.
void start_websocket(boost::asio::ip::tcp::socket socket, boost::beast::flat_buffer buffer,
                     boost::beast::http::request<boost::beast::http::empty_body> req, Response res);

}  // namespace orvi::http
