// The two layers around every route: the cross-origin layer (inner) and
// add_response_headers (outer). Their values are fixed; nothing is configured.
#pragma once

#include <concepts>
#include <string_view>

#include "http/message.hpp"

namespace orvi::app {

namespace asio = boost::asio;

// "GET,POST,...,UNLOCK": the twelve methods a preflight answer announces.
extern const std::string_view kAllowedMethods;
// "origin, access-control-request-method, access-control-request-headers"
extern const std::string_view kVary;

// The preflight answer the cross-origin layer gives every OPTIONS request.
http::Response preflight_response();
// Adds the cross-origin fields to a response from the inner service.
void add_cross_origin_fields(http::Response& res);
// Stamps the three framing and credential fields, replacing earlier ones.
// A response marked untrusted_content gets the sandboxed policy instead of
// the plain framing one, and "x-content-type-options: nosniff".
void stamp_response_headers(http::Response& res);

// Cross-origin layer: answers OPTIONS itself (it looks at nothing but the
// method), otherwise runs the inner service and adds its fields.
template <typename Inner>
requires std::invocable<Inner&> asio::awaitable<http::Response> cross_origin_layer(
    const http::Request& req, Inner inner) {
    if (req.method == "OPTIONS") co_return preflight_response();
    http::Response res = co_await inner();
    add_cross_origin_fields(res);
    co_return res;
}

// Outermost layer: does not look at the request at all.
template <typename Inner>
requires std::invocable<Inner&> asio::awaitable<http::Response> add_response_headers(Inner inner) {
    http::Response res = co_await inner();
    stamp_response_headers(res);
    co_return res;
}

}  // namespace orvi::app
