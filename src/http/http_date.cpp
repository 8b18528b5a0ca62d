/*
 * Converts between seconds since the epoch and HTTP date text. Reading starts in parse_http_date,
 * which picks a parser by the fourth character; the parser checks fixed positions, then make_time
 * validates the calendar date and clock and adds up the seconds. Writing has two routes, gmtime_r
 * in format_http_date and the integer arithmetic of civil_time in append_http_date. A parsed
 * weekday must be a known name but is not compared with the date.
 */
#include "http/http_date.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace orvi::http {

namespace {

constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <std::size_t N>
bool one_of(std::string_view s, const std::array<std::string_view, N>& names) noexcept {
    for (auto n : names)
        if (s == n) return true;
    return false;
}

int month_index(std::string_view s) noexcept {
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (s == kMonths[i]) return int(i);
    return -1;
}

// Exactly n decimal digits.
std::optional<int> digits(std::string_view s, std::size_t n) noexcept {
    if (s.size() != n) return std::nullopt;
    int v = 0;
    // Signs and blanks fail here too. Callers ask for at most four digits, so v cannot overflow.
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool is_leap(int y) noexcept {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int days_in_month(int y, int m) noexcept {
    static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 1 && is_leap(y) ? 29 : kLen[m];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 0-11).
std::int64_t days_from_civil(int y, int m, int d) noexcept {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369, mp 10, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m < 2;
    // Division truncates toward zero, so a negative year is shifted first to round down: January
    // of year 0 has y = -1, era -1 and yoe 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int mp = (m + 10) % 12;  // March = 0
    // (153 * mp + 2) / 5 is the number of days before month mp: 0 for March, 31 for April, 61 for
    // May.
    const int doy = (153 * mp + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "HH:MM:SS"
bool parse_time_of_day(std::string_view s, int& h, int& mi, int& sec) noexcept {
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
    auto hh = digits(s.substr(0, 2), 2), mm = digits(s.substr(3, 2), 2),
         ss = digits(s.substr(6, 2), 2);
    // Second 60 is let through for leap seconds; make_time then turns 23:59:60 into midnight of
    // the next day.
    if (!hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return false;
    h = *hh;
    mi = *mm;
    sec = *ss;
    return true;
}

std::optional<std::time_t> make_time(int y, int mon, int d, std::string_view time) noexcept {
    int h = 0, mi = 0, sec = 0;
    // The order matters: days_in_month indexes its table with mon, so the -1 of an unknown month
    // must be refused before that call.
    if (mon < 0 || d < 1 || d > days_in_month(y, mon) || !parse_time_of_day(time, h, mi, sec))
        return std::nullopt;
    return std::time_t(days_from_civil(y, mon, d) * 86400 + h * 3600 + mi * 60 + sec);
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::time_t> parse_imf_fixdate(std::string_view s) noexcept {
    if (s.size() != 29 || s.substr(3, 2) != ", " || s[7] != ' ' || s[11] != ' ' || s[16] != ' ' ||
        s.substr(25) != " GMT" || !one_of(s.substr(0, 3), kDays))
        return std::nullopt;
    auto d = digits(s.substr(5, 2), 2);
    auto y = digits(s.substr(12, 4), 4);
    if (!d || !y) return std::nullopt;
    return make_time(*y, month_index(s.substr(8, 3)), *d, s.substr(17, 8));
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::time_t> parse_rfc850(std::string_view s, std::time_t now) noexcept {
    auto comma = s.find(',');
    if (comma == std::string_view::npos || !one_of(s.substr(0, comma), kLongDays))
        return std::nullopt;
    // The comma stays, so what follows has the same 24-character layout whatever the length of the
    // weekday name.
    s.remove_prefix(comma);
    if (s.size() != 24 || s.substr(0, 2) != ", " || s[4] != '-' || s[8] != '-' || s[11] != ' ' ||
        s.substr(20) != " GMT")
        return std::nullopt;
    auto d = digits(s.substr(2, 2), 2);
    auto yy = digits(s.substr(9, 2), 2);
    if (!d || !yy) return std::nullopt;
    // RFC 7231 7.1.1.1: a year more than 50 years ahead is the most recent
    // past year with the same last two digits.
    std::tm tm{};
    gmtime_r(&now, &tm);
    const int this_year = tm.tm_year + 1900;
    // With now in 2024, 94 first becomes 2094, which is past 2074, and so ends as 1994, while 60
    // stays 2060.
    int y = this_year - this_year % 100 + *yy;
    if (y > this_year + 50) y -= 100;
    return make_time(y, month_index(s.substr(5, 3)), *d, s.substr(12, 8));
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::time_t> parse_asctime(std::string_view s) noexcept {
    if (s.size() != 24 || s[3] != ' ' || s[7] != ' ' || s[10] != ' ' || s[19] != ' ' ||
        !one_of(s.substr(0, 3), kDays))
        return std::nullopt;
    std::optional<int> d = s[8] == ' ' ? digits(s.substr(9, 1), 1) : digits(s.substr(8, 2), 2);
    auto y = digits(s.substr(20, 4), 4);
    if (!d || !y) return std::nullopt;
    return make_time(*y, month_index(s.substr(4, 3)), *d, s.substr(11, 8));
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

void append_digits(std::string& out, std::uint64_t v, int width) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    for (int n = int(end - buf); n < width; ++n) out += '0';
    out.append(buf, end);
}

void append_year(std::string& out, std::int64_t year) {
    if (year < 0) {
        out += '-';
        year = -year;
    }
    append_digits(out, std::uint64_t(year), 4);
}

std::string format_http_date(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday].data(),
                  tm.tm_mday, kMonths[tm.tm_mon].data(), tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

const std::string& current_http_date() {
    // The returned reference is to this thread's string, which a later call on the same thread
    // overwrites once the second has changed.
    thread_local std::time_t cached_at = -1;
    thread_local std::string cached;
    const std::time_t now = std::time(nullptr);
    if (now != cached_at) {
        cached = format_http_date(now);
        cached_at = now;
    }
    return cached;
}

CivilTime civil_time(std::int64_t t) noexcept {
    std::int64_t days = t / 86400;
    std::int64_t secs = t % 86400;
    // Makes the remainder non-negative: t = -1 gives 0 days and -1 seconds, corrected to day -1
    // and 86399, which is 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // H. Hinnant's days-to-civil algorithm (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = std::uint64_t(z - era * 146097);
    // The corrections take out leap days so that the result stays within 0 to 399. On the last day
    // of an era, doe 146096, it is (146096 - 100 + 4 - 1) / 365 = 399, where a plain division
    // would give 400.
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula of days_from_civil, again with March as 0.
    const std::uint64_t mp = (5 * doy + 2) / 153;
    CivilTime c{};
    c.day = unsigned(doy - (153 * mp + 2) / 5 + 1);
    c.month = unsigned(mp < 10 ? mp + 3 : mp - 9);
    c.year = std::int64_t(yoe) + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = unsigned(secs / 3600);
    c.minute = unsigned(secs / 60 % 60);
    c.second = unsigned(secs % 60);
    const std::int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
    c.weekday = unsigned(wd < 0 ? wd + 7 : wd);
    return c;
}

void append_http_date(std::string& out, std::time_t t) {
    const CivilTime c = civil_time(std::int64_t(t));
    out += kDays[c.weekday];
    out += ", ";
    append_digits(out, c.day, 2);
    out += ' ';
    out += kMonths[c.month - 1];
    out += ' ';
    append_year(out, c.year);
    out += ' ';
    append_digits(out, c.hour, 2);
    out += ':';
    append_digits(out, c.minute, 2);
    out += ':';
    append_digits(out, c.second, 2);
    out += " GMT";
}

std::optional<std::time_t> parse_http_date(std::string_view text, std::time_t now) {
    text = trim(text);
    // No full weekday name has a comma or a space in fourth place, so these two tests leave the
    // RFC 850 form for the last line.
    if (text.size() > 3 && text[3] == ',') return parse_imf_fixdate(text);
    if (text.size() > 3 && text[3] == ' ') return parse_asctime(text);
    return parse_rfc850(text, now);
}

}  // namespace orvi::http
