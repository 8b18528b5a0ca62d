// Whether a request's Transfer-Encoding lets the server find the end of its
// body. Pure, so the rule is testable without a socket; the connection
// applies it to every request head before any handler runs.
#pragma once

#include <span>
#include <string_view>

namespace orvi::http {

struct RequestFraming {
    enum class Kind {
        no_coding,    // no Transfer-Encoding: Content-Length or no body
        chunked,      // the body is chunked, and only chunked
        faulty,       // 400: the end of the body cannot be known
        unsupported,  // 501: chunked last, but another coding before it
    };
    Kind kind = Kind::no_coding;
    std::string_view reason;  // for faulty and unsupported: a fixed text for the answer
};

// `transfer_encoding` holds the value of every Transfer-Encoding field in
// wire order; the coding list is their concatenation.
//
// - Any Transfer-Encoding on HTTP/1.0, or beside a Content-Length: faulty.
// - A malformed list (a name or parameter that is not a token, an unclosed
//   quoted string), an empty one, or one whose last coding is not chunked:
//   faulty. Names compare without case; empty list elements are skipped.
// - chunked more than once, or with parameters (it defines none): faulty.
// - chunked last with any other coding before it: unsupported (this server
//   decodes no other transfer coding).
RequestFraming judge_request_framing(std::span<const std::string_view> transfer_encoding,
                                     bool has_content_length, unsigned version) noexcept;

}  // namespace orvi::http
