/*
 * Decides from Host, then Sec-Fetch-Site, then Origin whether a request may come from the server's
 * own page; the first check that fails refuses it, and Origin is compared with the Host already
 * accepted.
 */
#include "fileapi/browser_guard.hpp"

#include <algorithm>

namespace orvi::fileapi {

namespace {

bool loopback_host(std::string_view host) {
    std::string_view name = host;
    // The port: the digits after the last ":" that is not inside "[...]".
    const auto colon = host.rfind(':');
    // In "[::1]" a "]" follows the last colon, so the whole text is the name; "[::1]:8080" splits
    // into "[::1]" and "8080". An empty port, as in "localhost:", passes.
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        name = host.substr(0, colon);
    }
    return name == "127.0.0.1" || http::iequals(name, "localhost") || name == "[::1]";
}

}  // namespace

bool from_own_origin(const http::Fields& fields) {
    const auto hosts = fields.find_all("host");
    if (hosts.size() != 1 || !loopback_host(hosts.front())) return false;

    if (const std::string* site = fields.find("sec-fetch-site")) {
        if (http::iequals(*site, "cross-site") || http::iequals(*site, "same-site")) return false;
    }
    const auto origins = fields.find_all("origin");
    if (origins.size() > 1) return false;
    if (origins.size() == 1) {
        constexpr std::string_view scheme = "http://";
        const std::string_view origin = origins.front();
        if (origin.size() != scheme.size() + hosts.front().size() ||
            !http::iequals(origin.substr(0, scheme.size()), scheme) ||
            !http::iequals(origin.substr(scheme.size()), hosts.front()))
            return false;
    }
    return true;
}

}  // namespace orvi::fileapi
