#include "webdav/timeout.hpp"

#include "http/message.hpp"

namespace orvi::webdav {

namespace {

constexpr std::string_view kSecondPrefix = "Second-";

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The granted seconds for one entry, or -1 when it has no known form. The
// digits are summed with saturation at the cap, so no length of digits can
// overflow.
long long entry_seconds(std::string_view entry, unsigned cap) {
    // The RFC's grammar spells both forms as ABNF strings: any case matches.
    if (http::iequals(entry, "Infinite")) return cap;
    if (entry.size() <= kSecondPrefix.size() ||
        !http::iequals(entry.substr(0, kSecondPrefix.size()), kSecondPrefix))
        return -1;
    long long seconds = 0;
    for (char c : entry.substr(kSecondPrefix.size())) {
        if (c < '0' || c > '9') return -1;
        if (seconds < cap) seconds = seconds * 10 + (c - '0');
    }
    return seconds < cap ? seconds : cap;
}

}  // namespace

unsigned lock_timeout_seconds(std::string_view header, unsigned cap) {
    while (!header.empty()) {
        const auto comma = header.find(',');
        const long long s = entry_seconds(trimmed(header.substr(0, comma)), cap);
        if (s >= 0) return static_cast<unsigned>(s);
        if (comma == std::string_view::npos) break;
        header.remove_prefix(comma + 1);
    }
    return cap;
}

}  // namespace orvi::webdav
