// Locks as WebDAV reports them: activelock elements (RFC 4918 14.1) and the
// error documents of refused requests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"
#include "locks/lock_table.hpp"
#include "webdav/errors.hpp"

namespace orvi::webdav {

// One D:activelock, its timeout the seconds left.
void append_active_lock(std::string& out, const locks::Lock& lock);

// "<D:lockdiscovery>" with every lock in `locks`, or the empty element.
void append_lock_discovery(std::string& out, const std::vector<locks::Lock>& locks);

// `status` with the error document around `element` ("<D:no-conflicting-lock/>").
http::Response precondition_error(int status, std::string_view element, const ErrorContext& ctx);

}  // namespace orvi::webdav
