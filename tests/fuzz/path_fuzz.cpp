// Request targets and file-endpoint queries as paths beneath the content
// root. Whatever the bytes, an accepted path is normalised (no empty, "." or
// ".." segment, no NUL) and names a place inside the root, and the href
// written for it parses back to the same path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "fileapi/query_path.hpp"
#include "webdav/path.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Every "/"-separated segment of `p` is a plain name.
void require_plain_segments(std::string_view p) {
    require(p.find('\0') == std::string_view::npos, "NUL in a path");
    while (true) {
        const auto slash = p.find('/');
        const std::string_view seg = p.substr(0, slash);
        require(!seg.empty(), "empty segment");
        require(seg != "." && seg != "..", "dot segment");
        if (slash == std::string_view::npos) break;
        p.remove_prefix(slash + 1);
    }
}

void check_request_path(std::string_view target) {
    using namespace orvi::webdav;
    const PathResult r = parse_request_path(target);
    if (const int* status = std::get_if<int>(&r)) {
        require(*status == 400 || *status == 403 || *status == 502, "unexpected status");
        return;
    }
    const ResourcePath& rp = std::get<ResourcePath>(r);
    require(rp.path.starts_with('/'), "no leading /");
    if (!rp.is_root()) {
        require(!rp.path.ends_with('/'), "trailing /");
        require_plain_segments(std::string_view(rp.path).substr(1));
        require(rp.parent().path.size() < rp.path.size(), "parent not shorter");
        require(!rp.name().empty(), "empty name");
    }

    // The href is what listings hand back to clients: it must lead to the
    // same resource, and stay within the printable characters.
    for (bool collection : {false, true}) {
        const std::string href = href_for(rp.path, collection);
        for (unsigned char c : href) require(c > 32 && c < 127 && c != '&', "href byte");
        const PathResult back = parse_request_path(href);
        const ResourcePath* again = std::get_if<ResourcePath>(&back);
        require(again != nullptr, "href does not parse");
        require(again->path == rp.path, "href names another path");
        require(again->collection == (collection || rp.is_root()), "href collection flag");
    }
}

void check_query(std::string_view query) {
    const auto cp = orvi::fileapi::content_path_from_query(query);
    if (!cp) return;
    if (cp->is_root()) return;
    require(!cp->path.starts_with('/') && !cp->path.ends_with('/'), "content path slashes");
    require_plain_segments(cp->path);
    require(cp->resource() == "/" + cp->path, "resource form");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_request_path(input);
    // Also as the tail of a path under the service, where most of the
    // interesting inputs end up.
    check_request_path("/dav/" + std::string(input));
    check_query(input);
    check_query("path=" + std::string(input));
    return 0;
}
