// IMF-fixdate (RFC 7231 7.1.1.1), as in "Sun, 06 Nov 1994 08:49:37 GMT".
#pragma once

#include <ctime>
#include <string>

namespace orvi::http {

std::string format_http_date(std::time_t t);

// The Date value for now, formatted at most once per second per thread.
const std::string& current_http_date();

}  // namespace orvi::http
