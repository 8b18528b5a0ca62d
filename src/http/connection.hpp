// One HTTP/1.x connection: read a request, hand it to the router, write the
// response, and loop while the connection is kept alive.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>

#include "http/app_state.hpp"

namespace orvi::http {

boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const AppState> state);

}  // namespace orvi::http
