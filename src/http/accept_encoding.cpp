/*
 * Works out how strongly a request wants one content coding, in a single pass over its
 * Accept-Encoding values. accepted_weight cuts each value at commas into members and each member
 * at its first semicolon. member_weight walks the parameters after it and gives the text of a "q"
 * to parse_qvalue, which builds thousandths in integers. Either helper reports malformed text as
 * nullopt, which accepted_weight turns into weight 0.
 */
#include "http/accept_encoding.hpp"

#include <algorithm>
#include <optional>

namespace orvi::http {

namespace {

constexpr std::string_view kWhitespace = " \t";

std::string_view trim(std::string_view s) noexcept {
    const auto first = s.find_first_not_of(kWhitespace);
    if (first == std::string_view::npos) return {};
    // A first non-blank character exists here, so find_last_not_of cannot return npos.
    return s.substr(first, s.find_last_not_of(kWhitespace) - first + 1);
}

// RFC 9110 12.4.2: qvalue = ( "0" [ "." 0*3DIGIT ] ) / ( "1" [ "." 0*3("0") ] ).
std::optional<int> parse_qvalue(std::string_view v) noexcept {
    if (v.empty() || (v[0] != '0' && v[0] != '1')) return std::nullopt;
    int whole = v[0] - '0';
    if (v.size() == 1) return whole * 1000;
    // Five characters are "0." and three digits, so frac stays at most 999; "0." without digits
    // passes too.
    if (v[1] != '.' || v.size() > 5) return std::nullopt;
    int frac = 0;
    int digits = 0;
    for (char c : v.substr(2)) {
        if (c < '0' || c > '9') return std::nullopt;
        frac = frac * 10 + (c - '0');
        ++digits;
    }
    // Missing digits count as zeros: "0.5" leaves frac 5 after one digit, then becomes 50 and 500.
    for (; digits < 3; ++digits) frac *= 10;
    if (whole == 1 && frac != 0) return std::nullopt;
    return whole * 1000 + frac;
}

// The member's weight, or nothing when its parameters are malformed.
std::optional<int> member_weight(std::string_view params) noexcept {
    int weight = 1000;
    while (!params.empty()) {
        const auto semi = params.find(';');
        const std::string_view param = trim(params.substr(0, semi));
        params = semi == std::string_view::npos ? std::string_view{} : params.substr(semi + 1);
        if (param.empty()) continue;
        const auto eq = param.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        if (!iequals(trim(param.substr(0, eq)), "q")) continue;
        const auto q = parse_qvalue(trim(param.substr(eq + 1)));
        if (!q) return std::nullopt;
        // A repeated "q" overwrites the earlier one, so the last counts.
        weight = *q;
    }
    return weight;
}

}  // namespace

int accepted_weight(const Fields& fields, std::string_view coding) {
    std::optional<int> named;
    std::optional<int> any;
    for (std::string_view value : fields.find_all("accept-encoding")) {
        while (!value.empty()) {
            const auto comma = value.find(',');
            const std::string_view member = value.substr(0, comma);
            value = comma == std::string_view::npos ? std::string_view{} : value.substr(comma + 1);
            const auto semi = member.find(';');
            std::string_view name = trim(member.substr(0, semi));
            if (name.empty()) continue;
            const auto weight = member_weight(
                semi == std::string_view::npos ? std::string_view{} : member.substr(semi + 1));
            if (iequals(name, "x-gzip")) name = "gzip";
            // RFC 9110 12.5.3: the most specific member counts; of two for
            // one name, the lower weight is the safer reading.
            if (iequals(name, coding)) {
                // A malformed weight enters as 0, and no later member can raise it again.
                // "gzip;q=0.8, x-gzip;q=0.3" gives 300.
                named = std::min(named.value_or(1000), weight.value_or(0));
            } else if (name == "*") {
                any = std::min(any.value_or(1000), weight.value_or(0));
            }
        }
    }
    // Tested for presence, not value: "gzip;q=0, *" stays 0 for gzip although the wildcard has
    // 1000.
    if (named) return *named;
    return any.value_or(0);
}

}  // namespace orvi::http
