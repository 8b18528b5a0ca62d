// Whether the locks in force let a change go ahead (with --dav-locks).
//
// Run once per request before the method's own handling: the If header is
// evaluated (412 when it does not hold), then every lock on what the method
// changes must have its token submitted in it (423 otherwise). What a
// method changes: the resource (PUT, PATCH, PROPPATCH), and also the
// membership of its collection and everything beneath it (DELETE, MKCOL,
// the destination of COPY and MOVE, the source of MOVE). Without a lock
// table the If header is not looked at and nothing is refused here.
#pragma once

#include <optional>

#include "webdav/service.hpp"

namespace orvi::webdav {

boost::asio::awaitable<std::optional<http::Response>> lock_refusal(DavRequest& req);

// After the method's answer: the locks of what it removed (DELETE, the
// source of MOVE) end with it.
void forget_removed_locks(DavRequest& req, const http::Response& res);

}  // namespace orvi::webdav
