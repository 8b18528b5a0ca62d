// The methods the WebDAV service knows.
#pragma once

#include <optional>
#include <string_view>

namespace orvi::webdav {

enum class Method {
    get,
    head,
    put,
    patch,
    del,
    propfind,
    proppatch,
    mkcol,
    copy,
    move,
    lock,
    unlock,
    options,
    report,
    mkcalendar,
    mkaddressbook,
};

// Case-sensitive, as HTTP method names are; nothing for an unknown name.
std::optional<Method> parse_method(std::string_view name) noexcept;

// PUT and PATCH bodies stream to the file; every other body is read first.
bool streams_body(Method m) noexcept;
// Methods whose requests may carry a body (anything else with one gets 415).
bool accepts_body(Method m) noexcept;

}  // namespace orvi::webdav
