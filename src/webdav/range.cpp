/*
 * Parses Range and X-Update-Range values and works out which bytes they select. For a GET,
 * plan_ranges has parse_range split the list into RangeItems, resolve clips each one to the file's
 * length, and the results decide between the whole file, some parts and 416. parse_update_range
 * shares the unit and number parsing but takes a single range, knows no length and rejects numbers
 * that parse_item would saturate.
 */
#include "webdav/range.hpp"

#include <limits>

namespace orvi::webdav {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

constexpr bool is_ows(char c) noexcept {
    return c == ' ' || c == '\t';
}
constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_ows(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ows(s.back())) s.remove_suffix(1);
    return s;
}

// RFC 7233 2.1: range units are compared case-insensitively.
bool strip_bytes_unit(std::string_view& s) noexcept {
    static constexpr std::string_view kUnit = "bytes=";
    if (s.size() < kUnit.size()) return false;
    for (std::size_t i = 0; i < kUnit.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kUnit[i]) return false;
    }
    s.remove_prefix(kUnit.size());
    return true;
}

struct Number {
    std::uint64_t value = 0;
    bool overflow = false;
};

// 1*DIGIT, the whole of s.
std::optional<Number> parse_number(std::string_view s) noexcept {
    if (s.empty()) return std::nullopt;
    Number n;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        const std::uint64_t d = std::uint64_t(c - '0');
        // Tests value * 10 + d against kMax without computing it: after 1844674407370955161 a 5
        // still fits, a 6 does not. Once saturated, each later digit lands here again, and the
        // loop runs on so that a stray character still makes the number invalid.
        if (n.value > (kMax - d) / 10) {
            n.overflow = true;
            n.value = kMax;
        } else if (!n.overflow) {
            n.value = n.value * 10 + d;
        }
    }
    return n;
}

// "a-b", "a-" or "-n"; either side saturated on overflow.
std::optional<RangeItem> parse_item(std::string_view s) {
    // Splitting at the first dash is enough: in 1-2-3 the second half is 2-3, which parse_number
    // refuses.
    auto dash = s.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    std::string_view a = s.substr(0, dash), b = s.substr(dash + 1);
    RangeItem item;
    if (!a.empty()) {
        auto n = parse_number(a);
        if (!n) return std::nullopt;
        item.first = n->value;
    }
    if (!b.empty()) {
        auto n = parse_number(b);
        if (!n) return std::nullopt;
        item.last = n->value;
    }
    if (!item.first && !item.last) return std::nullopt;
    // RFC 7233 2.1: a last position before the first makes the set invalid.
    if (item.first && item.last && *item.last < *item.first) return std::nullopt;
    return item;
}

std::optional<ByteRange> resolve(const RangeItem& item, std::uint64_t length) noexcept {
    // An empty file has no byte to select, and length - 1 below would wrap.
    if (length == 0) return std::nullopt;
    if (!item.first) {
        // Suffix: RFC 7233 2.1, "-0" is unsatisfiable.
        if (*item.last == 0) return std::nullopt;
        // A suffix longer than the file means all of it: with length 10, -3 gives 7..9 and -20
        // gives 0..9.
        const std::uint64_t n = std::min(*item.last, length);
        return ByteRange{length - n, length - 1};
    }
    if (*item.first >= length) return std::nullopt;
    const std::uint64_t last = item.last ? std::min(*item.last, length - 1) : length - 1;
    return ByteRange{*item.first, last};
}

}  // namespace

std::optional<std::vector<RangeItem>> parse_range(std::string_view value) {
    value = trim(value);
    if (!strip_bytes_unit(value)) return std::nullopt;
    std::vector<RangeItem> items;
    // A comma-separated list of ranges and suffix ranges; empty elements allowed.
    while (!value.empty()) {
        auto comma = value.find(',');
        std::string_view text = trim(value.substr(0, comma));
        // The last element leaves value empty, which ends the loop; a trailing comma does the
        // same.
        value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
        if (text.empty()) continue;
        auto item = parse_item(text);
        if (!item) return std::nullopt;
        items.push_back(*item);
    }
    // Reached with no items when the list is empty or holds only commas.
    if (items.empty()) return std::nullopt;
    return items;
}

RangePlan plan_ranges(std::string_view value, std::uint64_t length) {
    RangePlan plan;
    auto items = parse_range(value);
    // The plan still has its default kind, full, so returning it here sends the whole file.
    if (!items || items->size() > kMaxRanges) return plan;
    // total stays at most length, so a file near 2^64 bytes cannot wrap it.
    std::uint64_t total = 0;
    bool exceeds = false;
    for (const auto& item : *items) {
        if (auto r = resolve(item, length)) {
            plan.ranges.push_back(*r);
            // Compared by subtraction, as a sum could wrap. With length 10, 0-9,0-0 brings total
            // to 10 and the next byte exceeds it; 0-4,2-6 overlaps too, but 5 + 5 still fits and
            // stays partial.
            if (r->size() > length - total)
                exceeds = true;
            else
                total += r->size();
        }
    }
    // Unsatisfiable items were dropped one by one, so this needs all of them to fail: with length
    // 10, 0-4,50-60 is still partial.
    if (plan.ranges.empty()) {
        plan.kind = RangePlan::Kind::unsatisfiable;
    } else if (exceeds) {
        // Only overlaps add up to more than the file: the whole is then the
        // smaller answer (RFC 7233 6.1 lets a server ignore such a Range).
        plan.ranges.clear();
    } else {
        plan.kind = RangePlan::Kind::partial;
    }
    return plan;
}

std::optional<UpdateRange> parse_update_range(std::string_view value) {
    value = trim(value);
    if (value == "append") return UpdateRange{UpdateRange::Kind::append, 0, 0};
    if (!strip_bytes_unit(value)) return std::nullopt;
    auto dash = value.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto a = value.substr(0, dash), b = value.substr(dash + 1);
    // A write position must be a real offset: no saturation here.
    auto number = [](std::string_view s) -> std::optional<std::uint64_t> {
        auto n = parse_number(s);
        if (!n || n->overflow) return std::nullopt;
        return n->value;
    };
    // A lone dash gets here with b empty as well, and number refuses it.
    if (a.empty()) {
        auto n = number(b);
        if (!n) return std::nullopt;
        return UpdateRange{UpdateRange::Kind::suffix, 0, *n};
    }
    auto first = number(a);
    if (!first) return std::nullopt;
    if (b.empty()) return UpdateRange{UpdateRange::Kind::from, *first, 0};
    auto last = number(b);
    // The last position is inclusive, so 5-5 is valid and means one byte.
    if (!last || *last < *first) return std::nullopt;
    return UpdateRange{UpdateRange::Kind::from_to, *first, *last};
}

}  // namespace orvi::webdav
