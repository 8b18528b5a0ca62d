// The Depth field (RFC 4918 10.2), read the same way by every method; what
// an absent or unknown value means is each method's own decision.
#pragma once

#include "http/message.hpp"

namespace orvi::webdav {

enum class Depth { zero, one, infinity, absent, other };

// How "infinity" may be spelt: the RFC's grammar writes the values as ABNF
// strings, which match in any case; PROPFIND takes only the first letter in
// either case.
enum class InfinityCase { any, first_letter };

Depth depth_of(const http::Request& req, InfinityCase spelling = InfinityCase::any);

}  // namespace orvi::webdav
