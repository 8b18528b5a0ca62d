/*
 * Looks parameters up in the raw query and turns one into a path beneath the root. Names are
 * compared undecoded. Only a path's value is decoded, after the split at "&" and "=", so an
 * escaped "&" stays inside it.
 */
#include "fileapi/query_path.hpp"

#include "http/percent_decode.hpp"

namespace orvi::fileapi {

std::optional<std::string_view> query_parameter(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        // Without "=", eq is npos and substr keeps the whole pair, so a bare "replace" matches
        // with an empty value.
        if (pair.substr(0, eq) == name)
            return eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        // npos + 1 wraps to 0, so without this break an unmatched last pair would be tried
        // forever.
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

bool query_flag(std::string_view query, std::string_view name) {
    return query_parameter(query, name) == std::string_view("1");
}

std::string ContentPath::child(std::string_view name) const {
    std::string out;
    out.reserve(path.size() + 1 + name.size());
    out += path;
    if (!out.empty()) out += '/';
    out += name;
    return out;
}

std::optional<ContentPath> content_path_from_query(std::string_view query, std::string_view name) {
    const auto raw = query_parameter(query, name);
    if (!raw) return ContentPath{};
    const auto decoded = http::percent_decode(*raw);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;

    ContentPath out;
    // Split only after decoding, so escaped slashes count too: "a%2F..%2Fb" becomes "a/../b" and
    // is refused.
    std::string_view rest = *decoded;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") return std::nullopt;
        if (!out.path.empty()) out.path += '/';
        out.path += segment;
    }
    return out;
}

}  // namespace orvi::fileapi
