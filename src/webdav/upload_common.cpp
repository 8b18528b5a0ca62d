/*
 * Derives the body length a request announces and builds the empty answer that carries an ETag.
 * Content-Length is scanned first, element by element, and the fallback field is read only when
 * that scan produced no number. A malformed or conflicting number comes back as valid false
 * without a value, while a request with neither field gives valid true without a value.
 */
#include "webdav/upload_common.hpp"

#include <charconv>
#include <string_view>

#include "webdav/etag.hpp"

namespace orvi::webdav {

namespace {

std::optional<std::uint64_t> parse_decimal(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::uint64_t v = 0;
    // An unsigned target takes no sign, and overflow is reported through ec, so "+5", "5 6" and
    // 2^64 are all refused.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

ExpectedLength expected_length(const http::Fields& fields) {
    ExpectedLength out;
    for (std::string_view field : fields.find_all("content-length")) {
        while (!field.empty()) {
            auto comma = field.find(',');
            auto n = parse_decimal(field.substr(0, comma));
            // "5, 5" passes and the scan goes on; "5, 6" stops at the second element.
            if (!n || (out.value && *out.value != *n)) return {false, {}};
            out.value = n;
            field = comma == std::string_view::npos ? std::string_view{} : field.substr(comma + 1);
        }
    }
    if (out.value) return out;
    if (const std::string* x = fields.find("x-expected-entity-length")) {
        out.value = parse_decimal(*x);
        out.valid = out.value.has_value();
    }
    return out;
}

http::Response with_etag(int status, const struct stat& st) {
    http::Response res = http::empty_response(status);
    res.fields.add("etag", etag_header(st));
    return res;
}

}  // namespace orvi::webdav
