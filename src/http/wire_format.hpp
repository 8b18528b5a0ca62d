// How a Response goes on the wire: its framing and its status line and fields.
// Pure functions, so the rules are testable without a socket.
#pragma once

#include <cstdint>
#include <string>

#include "http/message.hpp"

namespace orvi::http {

struct Framing {
    enum class Kind { none, length, chunked, until_close };
    Kind kind = Kind::none;
    std::uint64_t length = 0;
};

// 1xx, 204 and 304 carry no body and no length; a known length is sent as
// Content-Length (also for HEAD, with the length the body would have had);
// an unknown one is chunked on HTTP/1.1 and delimited by closing on HTTP/1.0.
Framing choose_framing(const Response& res, unsigned version) noexcept;

// Status line, the handler's fields, Date, framing and Connection fields, and
// the blank line. The connection owns framing: a handler's Content-Length,
// Transfer-Encoding and Connection fields are not copied. A field whose name
// is not a token or whose value holds CR, LF or NUL is dropped, so nothing can
// split the response.
std::string serialize_head(const Response& res, unsigned version, bool keep_alive,
                           const Framing& framing);

}  // namespace orvi::http
