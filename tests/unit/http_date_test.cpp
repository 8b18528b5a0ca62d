#include "http/http_date.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvi::http {
namespace {

// Sun, 06 Nov 1994 08:49:37 GMT
constexpr std::time_t kNov94 = 784111777;
// Some moment in June 2025, for the two-digit years of the RFC 850 form.
constexpr std::time_t kJune2025 = 1750000000;

// The properties append dates without gmtime_r; the text must be the one
// the Date and Last-Modified fields carry.
TEST(AppendHttpDate, MatchesFormatHttpDate) {
    const std::time_t times[] = {0,          -1,         -86401,     951782400 /* 2000-02-29 */,
                                 4107542399, 1797844530, 1782907200, 2147483648,
                                 -2208988800 /* 1900 */};
    for (std::time_t t : times) {
        std::string out;
        append_http_date(out, t);
        EXPECT_EQ(out, format_http_date(t)) << t;
    }
}

TEST(ParseHttpDate, AllThreeForms) {
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", " Sun, 06 Nov 1994 08:49:37 GMT "})
        EXPECT_EQ(parse_http_date(text, kJune2025), kNov94) << text;
    EXPECT_EQ(parse_http_date("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
    EXPECT_EQ(parse_http_date("Tue Feb 29 23:59:59 2000"), 951868799);
    EXPECT_EQ(parse_http_date("Wed Nov 16 08:49:37 1994"), kNov94 + 10 * 86400);
}

TEST(ParseHttpDate, TwoDigitYearsLookBackFromFiftyYearsAhead) {
    struct Case {
        const char* text;
        int year;
    };
    const Case cases[] = {
        {"Monday, 01-Jan-25 00:00:00 GMT", 2025},
        {"Monday, 01-Jan-75 00:00:00 GMT", 2075},  // 50 years ahead: still the future
        {"Monday, 01-Jan-76 00:00:00 GMT", 1976},  // 51 years ahead: the past
        {"Monday, 01-Jan-99 00:00:00 GMT", 1999},
        {"Monday, 01-Jan-00 00:00:00 GMT", 2000},
    };
    for (const auto& c : cases) {
        auto t = parse_http_date(c.text, kJune2025);
        ASSERT_TRUE(t) << c.text;
        std::tm tm{};
        gmtime_r(&*t, &tm);
        EXPECT_EQ(tm.tm_year + 1900, c.year) << c.text;
    }
}

TEST(ParseHttpDate, Invalid) {
    for (const char* text :
         {"", "yesterday", "Sun, 06 Nov 1994 08:49:37",  // no zone
          "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 6 Nov 1994 08:49:37 GMT",
          "Sun, 06 nov 1994 08:49:37 GMT",  // HTTP-date is case-sensitive
          "Xyz, 06 Nov 1994 08:49:37 GMT", "Sun, 31 Feb 1994 08:49:37 GMT",
          "Sun, 29 Feb 1900 08:49:37 GMT", "Sun, 06 Nov 1994 24:00:00 GMT",
          "Sun, 06 Nov 1994 08:60:00 GMT", "Sun, 06 Nov 94 08:49:37 GMT",
          "Sun, 06 Nov 1994 08:49:37 GMTx", "Sunday, 06-Nov-1994 08:49:37 GMT",
          "Sun, 06-Nov-94 08:49:37 GMT",  // RFC 850 takes the long day name
          "Sun Nov 6 08:49:37 1994", "Sun Nov  6 08:49:37 94", "1994-11-06T08:49:37Z"})
        EXPECT_FALSE(parse_http_date(text, kJune2025)) << text;
}

}  // namespace
}  // namespace orvi::http
