// The checks that keep pages of other web sites away from the files.
//
// A browser sends requests to 127.0.0.1 on behalf of any page it shows. A
// foreign page is recognised by its Origin or Sec-Fetch-Site field; a page
// whose own host name was rebound to 127.0.0.1 sends that name as Host.
// Programs that are not browsers send neither Origin nor Sec-Fetch-Site.
#pragma once

#include <span>

#include "app/web_origin.hpp"
#include "http/message.hpp"

namespace orvi::app {

// Whether a request without Host passes. Every browser sends one (RFC 9110
// 7.2: "A user agent MUST generate a Host header field in a request"), so
// only a client that is no browser, such as an HTTP/1.0 WebDAV client, omits it.
enum class MissingHost { refused, admitted };

// Host is one loopback name ("127.0.0.1", "localhost", "[::1]", any port or
// none), or absent when `missing` admits that. Then either Origin is one of
// `admitted` (scheme and host without regard to case, the port exactly),
// whatever Sec-Fetch-Site says, or: Origin, when present, is "http://" +
// Host, and Sec-Fetch-Site, when present, is neither "cross-site" nor
// "same-site".
bool from_own_origin(const http::Fields& fields, std::span<const WebOrigin> admitted = {},
                     MissingHost missing = MissingHost::refused);

// 403 "Cross-origin request refused", plain text.
http::Response cross_origin_refused();

}  // namespace orvi::app
