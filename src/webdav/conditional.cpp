/*
 * Turns the text of a request's If-* and If-Range fields into entity tags and dates and compares
 * them with a resource's current validators. conditionals_from only collects the raw text;
 * evaluate_preconditions parses it later and looks at a date field only when its tag counterpart
 * is absent. The parsers answer nullopt for text they cannot read and leave its meaning to the
 * caller: a bad If-Match fails the request, while a bad If-None-Match or date there has no effect.
 * The take_ helpers cut what they read off the front of the caller's view.
 */
#include "webdav/conditional.hpp"

#include <array>
#include <cstdint>

namespace orvi::webdav {

namespace {

constexpr bool is_ows(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_ows(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ows(s.back())) s.remove_suffix(1);
    return s;
}

// etagc = %x21 / %x23-7E / obs-text
constexpr bool is_etagc(unsigned char c) noexcept {
    // The double quote, 0x22, is left out because it ends a tag. Bytes from 0x80 up pass, which is
    // why callers cast to unsigned char first.
    return c == 0x21 || (c >= 0x23 && c != 0x7f);
}

// Reads one entity tag from the front of s.
std::optional<EntityTag> take_entity_tag(std::string_view& s) {
    EntityTag tag;
    if (s.starts_with("W/")) {  // case-sensitive: RFC 7232 2.3
        tag.weak = true;
        s.remove_prefix(2);
    }
    // On failure s may already have lost its "W/"; both callers then give up on the whole value,
    // so it is not restored.
    if (s.empty() || s.front() != '"') return std::nullopt;
    std::size_t end = 1;
    while (end < s.size() && s[end] != '"') {
        if (!is_etagc(static_cast<unsigned char>(s[end]))) return std::nullopt;
        ++end;
    }
    if (end == s.size()) return std::nullopt;
    // The quotes are dropped: for "abc" end is 4, opaque takes the 3 characters from index 1, and
    // 5 characters leave s. An empty tag, "", is accepted.
    tag.opaque.assign(s.substr(1, end - 1));
    s.remove_prefix(end + 1);
    return tag;
}

// A tag written without its quotes, as the getetag property carries it and
// some clients copy it into If-Match: the run of tag characters up to a
// comma or white space.
std::optional<EntityTag> take_bare_tag(std::string_view& s) {
    std::size_t end = 0;
    while (end < s.size() && s[end] != ',' && !is_ows(s[end])) {
        // A quote inside the run fails here, so abc"d is refused rather than split.
        if (!is_etagc(static_cast<unsigned char>(s[end]))) return std::nullopt;
        ++end;
    }
    // "*" stands alone or not at all (If-Match = "*" / #entity-tag).
    if (end == 0 || s.substr(0, end) == "*") return std::nullopt;
    EntityTag tag{false, std::string(s.substr(0, end))};
    s.remove_prefix(end);
    return tag;
}

// --- dates ---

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
    // Callers ask for at most four digits, so v cannot overflow.
    int v = 0;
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
    // Months count from 0, so 1 is February: 29 days in 2000, 28 in 1900.
    return m == 1 && is_leap(y) ? 29 : kLen[m];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 0-11).
std::int64_t days_from_civil(int y, int m, int d) noexcept {
    // Years start in March here, so a leap day comes last and January and February belong to the
    // year before. For 6 November 1994 (m = 10) mp is 8, doy 250, era 4, yoe 394 and doe 144155,
    // giving 584388 + 144155 - 719468 = 9075.
    y -= m < 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = int(y - era * 400);
    const int mp = (m + 10) % 12;  // March = 0
    const int doy = (153 * mp + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// "HH:MM:SS"
bool parse_time_of_day(std::string_view s, int& h, int& mi, int& sec) noexcept {
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return false;
    auto hh = digits(s.substr(0, 2), 2), mm = digits(s.substr(3, 2), 2),
         ss = digits(s.substr(6, 2), 2);
    // A second of 60 is let through for leap seconds; make_time then gives the same value as the
    // start of the next minute.
    if (!hh || !mm || !ss || *hh > 23 || *mm > 59 || *ss > 60) return false;
    h = *hh;
    mi = *mm;
    sec = *ss;
    return true;
}

std::optional<std::time_t> make_time(int y, int mon, int d, std::string_view time) noexcept {
    int h = 0, mi = 0, sec = 0;
    // The month test has to come first: month_index answers -1 for an unknown name, and
    // days_in_month would index its table with that.
    if (mon < 0 || d < 1 || d > days_in_month(y, mon) || !parse_time_of_day(time, h, mi, sec))
        return std::nullopt;
    return std::time_t(days_from_civil(y, mon, d) * 86400 + h * 3600 + mi * 60 + sec);
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::time_t> parse_imf_fixdate(std::string_view s) noexcept {
    // The length test guards the fixed offsets that follow. The weekday must be a known name but
    // is not compared with the date.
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
    // Weekday names differ in length, so the name is cut off and the offsets below count from the
    // comma: day at 2, month at 5, year at 9.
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
    // With a current year of 2024, 74 stays 2074, but 94 gives 2094, which is past 2074 and so
    // becomes 1994.
    int y = this_year - this_year % 100 + *yy;
    if (y > this_year + 50) y -= 100;
    return make_time(y, month_index(s.substr(5, 3)), *d, s.substr(12, 8));
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::time_t> parse_asctime(std::string_view s) noexcept {
    if (s.size() != 24 || s[3] != ' ' || s[7] != ' ' || s[10] != ' ' || s[19] != ' ' ||
        !one_of(s.substr(0, 3), kDays))
        return std::nullopt;
    // A one-digit day is padded with a blank, which digits() would refuse, so only the second
    // column is read then.
    std::optional<int> d = s[8] == ' ' ? digits(s.substr(9, 1), 1) : digits(s.substr(8, 2), 2);
    auto y = digits(s.substr(20, 4), 4);
    if (!d || !y) return std::nullopt;
    return make_time(*y, month_index(s.substr(4, 3)), *d, s.substr(11, 8));
}

// A list may be spread over several field lines, and joining them with commas makes it one list
// again. A field that is present but empty gives an empty string, not nullopt, so it still counts
// as a condition.
std::optional<std::string> joined(const http::Fields& fields, std::string_view name) {
    auto all = fields.find_all(name);
    if (all.empty()) return std::nullopt;
    std::string out(all.front());
    for (std::size_t i = 1; i < all.size(); ++i) out.append(", ").append(all[i]);
    return out;
}

std::optional<std::string> first(const http::Fields& fields, std::string_view name) {
    if (auto* v = fields.find(name)) return *v;
    return std::nullopt;
}

// Whether the current tag is in the list, by the given comparison.
template <typename Match>
bool list_matches(const TagList& list, const Validators& current, Match match) {
    // "*" matches whatever exists; callers rule out a missing resource before they ask.
    if (list.any) return true;
    // The current tag is taken as strong, and its etag has to be without quotes, as the parsed
    // tags are.
    const EntityTag mine{false, current.etag};
    for (const auto& t : list.tags)
        if (match(t, mine)) return true;
    return false;
}

}  // namespace

std::optional<TagList> parse_tag_list(std::string_view value) {
    value = trim(value);
    TagList out;
    if (value == "*") {
        out.any = true;
        return out;
    }
    // 1#entity-tag; RFC 7230 7: empty list elements are accepted.
    while (!value.empty()) {
        if (value.front() == ',' || is_ows(value.front())) {
            value.remove_prefix(1);
            continue;
        }
        // A "W/" commits to the quoted form, so W/abc is refused instead of being read as a bare
        // tag.
        const bool quoted = value.front() == '"' || value.starts_with("W/");
        auto tag = quoted ? take_entity_tag(value) : take_bare_tag(value);
        if (!tag) return std::nullopt;
        out.tags.push_back(std::move(*tag));
        value = trim(value);
        // Two tags need a comma between them: "a" "b" is refused here.
        if (!value.empty() && value.front() != ',') return std::nullopt;
    }
    // A value of nothing but commas and blanks is malformed, not an empty list.
    if (out.tags.empty()) return std::nullopt;
    return out;
}

std::optional<EntityTag> parse_entity_tag(std::string_view value) {
    value = trim(value);
    auto tag = take_entity_tag(value);
    if (!tag || !value.empty()) return std::nullopt;
    return tag;
}

// W/"a" and "a" match weakly but not strongly, and neither do two equal weak tags match strongly.
bool strong_match(const EntityTag& a, const EntityTag& b) noexcept {
    return !a.weak && !b.weak && a.opaque == b.opaque;
}

bool weak_match(const EntityTag& a, const EntityTag& b) noexcept {
    return a.opaque == b.opaque;
}

std::optional<std::time_t> parse_http_date(std::string_view text, std::time_t now) {
    text = trim(text);
    // The fourth character tells the three formats apart: a comma after "Sun", a blank after
    // "Sun", or a further letter of "Sunday". Only the last form has a two-digit year and needs
    // now.
    if (text.size() > 3 && text[3] == ',') return parse_imf_fixdate(text);
    if (text.size() > 3 && text[3] == ' ') return parse_asctime(text);
    return parse_rfc850(text, now);
}

Conditionals conditionals_from(const http::Fields& fields) {
    // Dates are taken from a single line, since several joined together would be text that no date
    // parser accepts.
    return {joined(fields, "if-match"), joined(fields, "if-none-match"),
            first(fields, "if-modified-since"), first(fields, "if-unmodified-since")};
}

Precondition evaluate_preconditions(const Conditionals& c, const Validators* current,
                                    bool get_or_head) {
    if (c.if_match) {
        // A malformed list matches nothing: the request was conditional, and
        // its condition cannot be shown to hold.
        auto list = parse_tag_list(*c.if_match);
        // With nothing mapped even "*" fails, so If-Match: * demands that the resource exists.
        if (!current || !list || !list_matches(*list, *current, strong_match))
            return Precondition::failed;
    } else if (c.if_unmodified_since && current) {
        // RFC 7232 3.4: an invalid date is ignored.
        if (auto date = parse_http_date(*c.if_unmodified_since);
            date && current->last_modified > *date)
            return Precondition::failed;
    }
    if (c.if_none_match) {
        auto list = parse_tag_list(*c.if_none_match);
        // A match means the client already has this state: a read is answered as not modified, a
        // change is refused. A malformed list matches nothing and lets the request go on, yet its
        // presence still keeps If-Modified-Since from being looked at.
        if (current && list && list_matches(*list, *current, weak_match))
            return get_or_head ? Precondition::not_modified : Precondition::failed;
    } else if (c.if_modified_since && get_or_head && current) {
        // An equal time counts as unmodified, in step with the test above, which fails only for a
        // later one.
        if (auto date = parse_http_date(*c.if_modified_since);
            date && current->last_modified <= *date)
            return Precondition::not_modified;
    }
    return Precondition::proceed;
}

bool if_range_holds(std::string_view value, const Validators& current) {
    value = trim(value);
    // An unquoted tag is not recognised here; it goes on to the date parser and fails there.
    if (value.starts_with('"') || value.starts_with("W/")) {
        auto tag = parse_entity_tag(value);
        return tag && strong_match(*tag, EntityTag{false, current.etag});
    }
    auto date = parse_http_date(value);
    // The date must be equal, not merely recent enough: a partial range can be added only to a
    // copy of this very state.
    return date && *date == current.last_modified;
}

}  // namespace orvi::webdav
