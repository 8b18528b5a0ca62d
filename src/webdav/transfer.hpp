// GET, HEAD, PUT and PATCH: file contents in and out.
#pragma once

#include "webdav/service.hpp"

namespace orvi::webdav {

boost::asio::awaitable<http::Response> handle_get_head(DavRequest& req);
boost::asio::awaitable<http::Response> handle_put(DavRequest& req);
boost::asio::awaitable<http::Response> handle_patch(DavRequest& req);

}  // namespace orvi::webdav
