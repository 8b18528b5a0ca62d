// The query parameters of the file endpoints: `path` (and a move's `to`) as
// a path beneath the content root, and the flags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvi::fileapi {

// A content path: segments joined by "/", no leading or trailing "/", ""
// for the root. `resource` is the same path in the file-system layer's
// form ("/" + path).
struct ContentPath {
    std::string path;

    bool is_root() const noexcept { return path.empty(); }
    std::string resource() const { return "/" + path; }
    // The content path of a member of this directory.
    std::string child(std::string_view name) const;
    // The last segment ("" for the root).
    std::string_view name() const noexcept {
        return std::string_view(path).substr(path.rfind('/') + 1);
    }
};

// The raw value of the first parameter called `name`; nullopt when absent.
std::optional<std::string_view> query_parameter(std::string_view query, std::string_view name);
// A flag: the parameter is there with the value "1" (replace=1).
bool query_flag(std::string_view query, std::string_view name);

// Decodes the first `name` parameter of a query (percent escapes only: "+"
// stays "+") and checks it: a malformed escape, a NUL byte or a ".."
// segment gives nullopt. Empty and "." segments are dropped, so "a//b/" is
// "a/b". An absent or empty parameter is the root.
std::optional<ContentPath> content_path_from_query(std::string_view query,
                                                   std::string_view name = "path");

}  // namespace orvi::fileapi
