// HTTP dates: IMF-fixdate (RFC 7231 7.1.1.1), as in
// "Sun, 06 Nov 1994 08:49:37 GMT", written and read.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::http {

std::string format_http_date(std::time_t t);

// The Date value for now, formatted at most once per second per thread.
const std::string& current_http_date();

// The same text appended without gmtime_r, whose glibc implementation takes a
// process-wide lock: every pool thread formats dates for its batch at once.
// Only years before 1 differ: four digits after the sign, where
// format_http_date writes three.
void append_http_date(std::string& out, std::time_t t);

// A UTC calendar date, computed without that lock.
struct CivilTime {
    std::int64_t year;
    unsigned month, day, hour, minute, second, weekday;  // month 1-12, weekday 0 = Sunday
};
CivilTime civil_time(std::int64_t t) noexcept;

// The pieces dates are written with: v in decimal, zero-padded to `width`
// digits; a year in at least four digits, with its sign when negative.
void append_digits(std::string& out, std::uint64_t v, int width);
void append_year(std::string& out, std::int64_t year);

// IMF-fixdate, RFC 850 and asctime forms (RFC 7231 7.1.1.1: recipients must
// accept all three). `now` places the two-digit years of the RFC 850 form.
std::optional<std::time_t> parse_http_date(std::string_view text,
                                           std::time_t now = std::time(nullptr));

}  // namespace orvi::http
