/*
 * Translates between the request targets clients send, the decoded resource paths the service
 * works on, and the encoded hrefs it sends back. A full URL first goes through uri_path, whose
 * result can be given to parse_request_path; that decodes, normalises and strips the "/dav"
 * prefix. href_for runs the other way and adds the prefix again, so parsing its output yields the
 * same path for a normalised input.
 */
#include "webdav/path.hpp"

#include <array>
#include <optional>
#include <vector>

#include "http/percent_decode.hpp"

namespace orvi::webdav {

// Stored paths have no trailing "/", so cutting at the last one drops exactly one segment. "/a"
// has its only slash at 0 and becomes "/", not an empty string.
ResourcePath ResourcePath::parent() const {
    const auto slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return {"/", true};
    return {path.substr(0, slash), true};
}

std::string_view ResourcePath::name() const noexcept {
    std::string_view p = path;
    return p.substr(p.rfind('/') + 1);
}

ResourcePath ResourcePath::child(std::string_view child_name, bool child_collection) const {
    // The root already is "/", so it is replaced by an empty string; otherwise a child "x" would
    // come out as "//x".
    std::string p = is_root() ? std::string() : path;
    p += '/';
    p += child_name;
    return {std::move(p), child_collection};
}

PathResult parse_request_path(std::string_view target) {
    const std::string_view raw = target.substr(0, target.find('?'));
    for (unsigned char c : raw)
        if (c < 32 || c > 126 || c == '#') return 400;
    if (!raw.starts_with('/')) return 400;

    std::vector<std::string> segments;
    std::string_view rest = raw.substr(1);
    while (true) {
        const auto slash = rest.find('/');
        std::optional<std::string> seg = http::percent_decode(rest.substr(0, slash));
        // A decoded "/" would turn one segment into two once the path is joined, and a NUL would
        // cut the name short in C calls.
        if (!seg || seg->find('\0') != std::string::npos || seg->find('/') != std::string::npos)
            return 400;
        // Dot segments count after decoding, so "%2e%2e" cannot slip past the
        // normalisation as a name.
        if (*seg == "..") {
            // The prefix is still among the segments here, so "/dav/.." empties the list and ends
            // as 502 below; only one more ".." gives 403.
            if (segments.empty()) return 403;
            segments.pop_back();
        } else if (!seg->empty() && *seg != ".") {
            segments.push_back(std::move(*seg));
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }

    // The whole first segment is compared, so "/davx" does not match, while "/x/../dav/a" does and
    // yields "/a".
    if (segments.empty() || segments.front() != kPrefix.substr(1)) return 502;
    std::string path = "/";
    for (std::size_t i = 1; i < segments.size(); ++i) {
        if (i > 1) path += '/';
        path += segments[i];
    }
    return ResourcePath{std::move(path), raw.ends_with('/')};
}

void append_href_segment(std::string& out, std::string_view segment) {
    // RFC 3986 pchar minus "%" and "&": unreserved, sub-delims but "&", ":"
    // and "@".
    static constexpr auto kSafe = [] {
        std::array<bool, 256> safe{};
        for (int c = 'A'; c <= 'Z'; ++c) safe[std::size_t(c)] = true;
        for (int c = 'a'; c <= 'z'; ++c) safe[std::size_t(c)] = true;
        for (int c = '0'; c <= '9'; ++c) safe[std::size_t(c)] = true;
        for (char c : std::string_view("-._~!$'()*+,;=:@")) safe[std::size_t(c)] = true;
        return safe;
    }();
    constexpr char kHex[] = "0123456789ABCDEF";
    // Bytes are taken unsigned so those above 127 index the table correctly; "é" in UTF-8 becomes
    // "%C3%A9".
    for (unsigned char c : segment) {
        if (kSafe[c]) {
            out += char(c);
        } else {
            const char enc[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
            out.append(enc, 3);
        }
    }
}

std::optional<std::string_view> uri_path(std::string_view value) {
    if (value.starts_with('/')) return value;
    const auto colon = value.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    for (char c : value.substr(0, colon)) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!ok) return std::nullopt;
    }
    const std::string_view rest = value.substr(colon + 3);
    const auto slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
}

std::string href_for(std::string_view resource_path, bool collection) {
    std::string out(kPrefix);
    while (!resource_path.empty()) {
        const auto slash = resource_path.find('/');
        const std::string_view seg = resource_path.substr(0, slash);
        if (!seg.empty()) {
            out += '/';
            append_href_segment(out, seg);
        }
        if (slash == std::string_view::npos) break;
        resource_path.remove_prefix(slash + 1);
    }
    // The root adds no segments, so it gets its "/" whatever the flag says: "/" always becomes
    // "/dav/".
    if (collection || out.size() == kPrefix.size()) out += '/';
    return out;
}

}  // namespace orvi::webdav
