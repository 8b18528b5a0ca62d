// The listening socket and the accept loop.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "http/connection_limits.hpp"
#include "http/request_handler.hpp"

namespace orvi::http {

// An IPv4 stream socket, non-blocking and close-on-exec, SO_REUSEADDR,
// bound to address:port and listening with the system's largest backlog
// (net.core.somaxconn). Throws
// boost::system::system_error naming the failed step.
boost::asio::ip::tcp::acceptor open_listener(boost::asio::io_context& ioc,
                                             const std::string& address, unsigned short port);

// Accepts for ever; each connection becomes its own task. Errors that concern
// one connection are skipped. Out of descriptors, waiting connections are
// answered 503 with a descriptor held in reserve (DescriptorReserve); other
// errors, or no descriptor even so, pause the loop briefly.
boost::asio::awaitable<void> accept_loop(boost::asio::ip::tcp::acceptor& acceptor,
                                         SharedHandler handler, ConnectionLimits limits = {});

}  // namespace orvi::http
