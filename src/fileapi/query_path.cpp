#include "fileapi/query_path.hpp"

namespace orvi::fileapi {

namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return std::nullopt;
        const int hi = hex_value(in[i + 1]);
        const int lo = hex_value(in[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The raw value of the first parameter named `path`; nullopt when absent.
std::optional<std::string_view> path_parameter(std::string_view query) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == "path")
            return eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

std::string ContentPath::child(std::string_view name) const {
    std::string out;
    out.reserve(path.size() + 1 + name.size());
    out += path;
    if (!out.empty()) out += '/';
    out += name;
    return out;
}

std::optional<ContentPath> content_path_from_query(std::string_view query) {
    const auto raw = path_parameter(query);
    if (!raw) return ContentPath{};
    const auto decoded = percent_decode(*raw);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;

    ContentPath out;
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
