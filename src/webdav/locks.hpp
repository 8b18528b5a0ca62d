// LOCK and UNLOCK: with the service's lock table, locks are recorded (and
// enforced elsewhere, webdav/lock_gate.hpp); without it every lock is granted
// and nothing is recorded.
#pragma once

#include "webdav/service.hpp"

namespace orvi::webdav {

// The longest lock granted without a lock table (seconds); longer requests
// are cut to it.
inline constexpr unsigned kMaxLockSeconds = 120;

boost::asio::awaitable<http::Response> handle_lock(DavRequest& req);
boost::asio::awaitable<http::Response> handle_unlock(DavRequest& req);

}  // namespace orvi::webdav
