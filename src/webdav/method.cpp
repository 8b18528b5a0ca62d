/*
 * Turns a request's method name into a Method value and answers two questions about that value:
 * whether its body is streamed and whether it may have one at all. Nothing here keeps state.
 */
#include "webdav/method.hpp"

#include <array>
#include <utility>

namespace orvi::webdav {

std::optional<Method> parse_method(std::string_view name) noexcept {
    // The size must match the number of rows: spare entries would be value-initialised to an empty
    // name paired with Method::get, so an empty method name would parse as GET.
    static constexpr std::array<std::pair<std::string_view, Method>, 16> kNames{{
        {"GET", Method::get},
        {"HEAD", Method::head},
        {"PUT", Method::put},
        {"PATCH", Method::patch},
        {"DELETE", Method::del},
        {"PROPFIND", Method::propfind},
        {"PROPPATCH", Method::proppatch},
        {"MKCOL", Method::mkcol},
        {"COPY", Method::copy},
        {"MOVE", Method::move},
        {"LOCK", Method::lock},
        {"UNLOCK", Method::unlock},
        {"OPTIONS", Method::options},
        {"REPORT", Method::report},
        {"MKCALENDAR", Method::mkcalendar},
        {"MKADDRESSBOOK", Method::mkaddressbook},
    }};
    for (const auto& [text, method] : kNames)
        if (text == name) return method;
    return std::nullopt;
}

bool streams_body(Method m) noexcept {
    return m == Method::put || m == Method::patch;
}

bool accepts_body(Method m) noexcept {
    switch (m) {
        case Method::put:
        case Method::patch:
        case Method::propfind:
        case Method::proppatch:
        case Method::lock:
        case Method::report:
        case Method::mkcalendar:
        case Method::mkaddressbook:
            return true;
        default:
            return false;
    }
}

}  // namespace orvi::webdav
