// PROPFIND and PROPPATCH.
#pragma once

#include "webdav/service.hpp"

namespace orvi::webdav {

boost::asio::awaitable<http::Response> handle_propfind(DavRequest& req);
boost::asio::awaitable<http::Response> handle_proppatch(DavRequest& req);

}  // namespace orvi::webdav
