// MKCOL, DELETE, COPY and MOVE.
#pragma once

#include "webdav/service.hpp"

namespace orvi::webdav {

boost::asio::awaitable<http::Response> handle_mkcol(DavRequest& req);
boost::asio::awaitable<http::Response> handle_delete(DavRequest& req);
// COPY and MOVE share the Destination and Overwrite rules.
boost::asio::awaitable<http::Response> handle_copy_move(DavRequest& req);

}  // namespace orvi::webdav
