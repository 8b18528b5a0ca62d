// Request paths to resource paths, and resource paths back to URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace orvi::webdav {

inline constexpr std::string_view kPrefix = "/dav";

// A path beneath the root: "/" for the root itself, otherwise "/a/b" with
// decoded segments (no trailing "/"). `collection` records whether the
// request path ended in "/", literally: "/dav" gives the root with
// collection false, "/dav/" the root with collection true. The root is a
// collection either way (is_root()); the flag tells a GET whether the client
// wrote the trailing "/".
struct ResourcePath {
    std::string path;
    bool collection = false;

    bool is_root() const noexcept { return path == "/"; }
    // "/a/b" → "/a"; the root's parent is the root.
    ResourcePath parent() const;
    // The last segment ("" for the root).
    std::string_view name() const noexcept;
    // This path with one more segment.
    ResourcePath child(std::string_view name, bool collection) const;
};

// 400 (bad characters, "#", no leading "/", a decoded segment holding NUL or
// "/"), 403 (".." above the top) or 502 (outside the "/dav" prefix).
using PathResult = std::variant<ResourcePath, int>;

// target: the request target as received (its query is ignored).
PathResult parse_request_path(std::string_view target);

// The path part of a URL a request names (Destination, the If header's
// resource tags): an absolute URI or an absolute path. The authority is not
// compared with Host: a client may name this server by any of its addresses.
std::optional<std::string_view> uri_path(std::string_view value);

// The service URL of a resource: "/dav" + each segment percent-encoded, with
// a trailing "/" for collections.
std::string href_for(std::string_view resource_path, bool collection);

// One segment of an href, percent-encoded: all but RFC 3986's pchar, and
// "%" and "&" too, so an href needs no escaping inside XML text.
void append_href_segment(std::string& out, std::string_view segment);

}  // namespace orvi::webdav
