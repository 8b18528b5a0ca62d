// A web origin as a browser names it in the Origin field: scheme://host[:port].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::app {

// Scheme and host in lower case (they compare without regard to case); the
// port as written, empty when the origin has none.
struct WebOrigin {
    std::string scheme;
    std::string host;
    std::string port;

    friend bool operator==(const WebOrigin&, const WebOrigin&) = default;
};

// The whole text must be one serialised origin: a scheme, "://", a host name
// or a bracketed IPv6 address, and optionally ":" and a port from 1 to 65535
// without leading zeros. Nothing after it: no path, not even "/", no query,
// no user name. "null" and "*" are not origins. A browser leaves out the
// scheme's default port, so an origin that spells it out is refused too: no
// request would ever carry it. On failure `why` says what is wrong.
std::optional<WebOrigin> parse_web_origin(std::string_view text, std::string& why);

// scheme://host[:port] again, in its normal form.
std::string to_string(const WebOrigin& origin);

}  // namespace orvi::app
