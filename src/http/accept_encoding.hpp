// Which content coding a request accepts (RFC 9110 12.5.3).
#pragma once

#include <string_view>

#include "http/message.hpp"

namespace orvi::http {

// The weight the request's Accept-Encoding fields give `coding` (a coding
// name in lower case, such as "gzip" or "br"), in thousandths: 0 refuses it,
// 1000 is the most preferred. "x-gzip" counts as "gzip", "*" stands for any
// coding not named, and a member without "q" weighs 1000. Without the field
// no coding but identity is taken (0 for any other), although RFC 9110 would
// allow any: clients that decode always ask. A malformed weight refuses that
// member only.
int accepted_weight(const Fields& fields, std::string_view coding);

}  // namespace orvi::http
