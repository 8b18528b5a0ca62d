// One HTTP/1.x connection: read a request, hand it to the handler, write the
// response, and loop while the connection is kept alive.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "http/connection_limits.hpp"
#include "http/request_handler.hpp"

namespace orvi::http {

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              SharedHandler handler, ConnectionLimits limits);

}  // namespace orvi::http
