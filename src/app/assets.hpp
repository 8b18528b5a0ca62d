// The front-end files compiled into the executable, and the fallback route
// that serves them by name.
#pragma once

#include <optional>
#include <string_view>

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

// The file's bytes (decompressed on first use, kept for the process), or
// nothing when no embedded file has exactly that name.
std::optional<std::string_view> get_embedded(std::string_view name);

// 200 with Content-Type, Cache-Control "public, max-age=3600", Vary
// "accept-encoding" and the file.
std::optional<http::Response> serve_embedded(std::string_view name);
// The same, in the coding the request's Accept-Encoding prefers among those
// stored (br, gzip), with Content-Encoding; the file as it is otherwise.
std::optional<http::Response> serve_embedded(std::string_view name, const http::Fields& request);

// The router's fallback, once the route's allow-list has admitted the
// client: the path rules, then the file.
http::Response serve_asset(const AppState& state, const std::optional<http::PeerAddress>& peer,
                           const http::Request& req);

}  // namespace orvi::app
