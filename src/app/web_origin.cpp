/*
 * Splits a text into scheme, host and port, checks each piece, and joins the pieces again in
 * normal form. parse_web_origin cuts at "://", then takes the port off the rest, and the first
 * piece that fails sets `why` and ends the parse. The scheme is lowered before the port is
 * examined, because default_port compares against lower-case names.
 */
#include "app/web_origin.hpp"

#include <algorithm>
#include <cctype>

#include "http/ip_address.hpp"

namespace orvi::app {

namespace {

// Explicit ranges keep the answer independent of the locale, and a negative char simply fails
// them.
bool ascii_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// RFC 3986 3.1: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool valid_scheme(std::string_view s) {
    if (s.empty() || !ascii_alpha(s.front())) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return ascii_alpha(c) || ascii_digit(c) || c == '+' || c == '-' || c == '.';
    });
}

// What a browser puts in an origin: an ASCII name (international names
// arrive in their xn-- form), an IPv4 address, or [IPv6].
bool valid_host(std::string_view h) {
    // "[]" is too short for this branch and falls to the name check below, which refuses the
    // bracket.
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
        const auto ip = http::parse_ip_literal(h.substr(1, h.size() - 2));
        return ip && ip->family == http::IpAddress::Family::v6;
    }
    if (h.empty() || h.front() == '.' || h.front() == '-') return false;
    return std::all_of(h.begin(), h.end(), [](char c) {
        return ascii_alpha(c) || ascii_digit(c) || c == '-' || c == '.' || c == '_';
    });
}

bool valid_port(std::string_view p) {
    // Five digits at most keep std::stoul from throwing: 99999 still converts and then fails the
    // range test. Refusing a leading zero also rules out port 0.
    if (p.empty() || p.size() > 5 || p.front() == '0') return false;
    if (!std::all_of(p.begin(), p.end(), ascii_digit)) return false;
    return std::stoul(std::string(p)) <= 65535;
}

std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    // Empty matches no port that passed valid_port, so other schemes keep whatever port they name.
    return {};
}

}  // namespace

std::optional<WebOrigin> parse_web_origin(std::string_view text, std::string& why) {
    const auto separator = text.find("://");
    if (separator == std::string_view::npos) {
        why = "expected scheme://host[:port]";
        return std::nullopt;
    }
    WebOrigin origin;
    if (!valid_scheme(text.substr(0, separator))) {
        why = "invalid scheme";
        return std::nullopt;
    }
    origin.scheme = lower(text.substr(0, separator));

    std::string_view authority = text.substr(separator + 3);
    if (authority.find_first_of("/?#") != std::string_view::npos) {
        why = "an origin ends after the host and port (no path, not even \"/\")";
        return std::nullopt;
    }
    if (authority.find('@') != std::string_view::npos) {
        why = "an origin has no user name";
        return std::nullopt;
    }
    // The port follows the last ":" outside the brackets of an IPv6 address.
    const auto colon = authority.rfind(':');
    // In "[::1]:8080" no bracket follows the last colon, so the port is "8080" and the host
    // "[::1]"; in "[::1]" one does, and nothing is cut.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        origin.port = std::string(authority.substr(colon + 1));
        authority = authority.substr(0, colon);
        if (!valid_port(origin.port)) {
            why = "invalid port";
            return std::nullopt;
        }
        if (origin.port == default_port(origin.scheme)) {
            why = "a browser sends this origin without the port " + origin.port;
            return std::nullopt;
        }
    }
    if (!valid_host(authority)) {
        why = "invalid host";
        return std::nullopt;
    }
    origin.host = lower(authority);
    return origin;
}

std::string to_string(const WebOrigin& origin) {
    std::string out = origin.scheme + "://" + origin.host;
    if (!origin.port.empty()) out += ":" + origin.port;
    return out;
}

}  // namespace orvi::app
