/*
 * Decides from Host, Origin and Sec-Fetch-Site whether a request may go on, and builds the 403 for
 * one that may not. The fields are looked at in that order, and the first failure ends the
 * decision. An admitted Origin ends it too, with a yes, so Sec-Fetch-Site is then not read.
 */
#include "app/browser_guard.hpp"

#include <algorithm>

namespace orvi::app {

namespace {

bool loopback_host(std::string_view host) {
    std::string_view name = host;
    // The port: the digits after the last ":" that is not inside "[...]".
    const auto colon = host.rfind(':');
    // "[::1]" has a "]" after its last ":", so nothing is cut; "[::1]:8080" loses ":8080" and
    // leaves "[::1]".
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        // An empty port passes, since all_of is true for no characters: "localhost:" counts as
        // "localhost".
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        name = host.substr(0, colon);
    }
    return name == "127.0.0.1" || http::iequals(name, "localhost") || name == "[::1]";
}

bool is_admitted(std::string_view origin, std::span<const WebOrigin> admitted) {
    if (admitted.empty()) return false;
    std::string why;
    const auto parsed = parse_web_origin(origin, why);
    return parsed && std::find(admitted.begin(), admitted.end(), *parsed) != admitted.end();
}

bool same_as_host(std::string_view origin, std::string_view host) {
    constexpr std::string_view scheme = "http://";
    return origin.size() == scheme.size() + host.size() &&
           http::iequals(origin.substr(0, scheme.size()), scheme) &&
           http::iequals(origin.substr(scheme.size()), host);
}

}  // namespace

bool from_own_origin(const http::Fields& fields, std::span<const WebOrigin> admitted,
                     MissingHost missing) {
    const auto hosts = fields.find_all("host");
    if (hosts.size() > 1) return false;
    if (hosts.empty() && missing == MissingHost::refused) return false;
    if (hosts.size() == 1 && !loopback_host(hosts.front())) return false;

    const auto origins = fields.find_all("origin");
    if (origins.size() > 1) return false;
    if (origins.size() == 1) {
        // A page the user named lives on a site of its own: its fetches are
        // cross-site by nature.
        if (is_admitted(origins.front(), admitted)) return true;
        // Without Host there is nothing to compare Origin with, and the emptiness test keeps
        // front() off an empty list.
        if (hosts.empty() || !same_as_host(origins.front(), hosts.front())) return false;
    }
    if (const std::string* site = fields.find("sec-fetch-site")) {
        if (http::iequals(*site, "cross-site") || http::iequals(*site, "same-site")) return false;
    }
    return true;
}

http::Response cross_origin_refused() {
    return http::plain_text(403, "Cross-origin request refused");
}

}  // namespace orvi::app
