#include "http/media_types.hpp"

#include <algorithm>
#include <optional>

#include "http/embedded_media_types.hpp"

namespace orvi::http {

namespace {

constexpr std::string_view octet_stream = "application/octet-stream";

constexpr unsigned char lower(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Orders the table's lower-case keys against an extension in any case, as if
// the extension had been folded first; saves a copy in a noexcept lookup.
struct CaseFoldedLess {
    static int compare(std::string_view key, std::string_view ext) noexcept {
        const std::size_t n = std::min(key.size(), ext.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto k = static_cast<unsigned char>(key[i]);
            const auto e = lower(ext[i]);
            if (k != e) return k < e ? -1 : 1;
        }
        return key.size() < ext.size() ? -1 : (key.size() > ext.size() ? 1 : 0);
    }
    bool operator()(const detail::MediaTypeEntry& entry, std::string_view ext) const noexcept {
        return compare(entry.extension, ext) < 0;
    }
    bool operator()(std::string_view ext, const detail::MediaTypeEntry& entry) const noexcept {
        return compare(entry.extension, ext) > 0;
    }
};

// The text after the last "." of the last path component; nothing for
// "name", ".hidden" and "..".
std::optional<std::string_view> extension_of(std::string_view name) noexcept {
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    if (name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace

std::string_view media_type_for(std::string_view name) noexcept {
    const auto ext = extension_of(name);
    if (!ext || ext->empty()) return octet_stream;
    const auto table = detail::embedded_media_types();
    const auto [first, last] = std::equal_range(table.begin(), table.end(), *ext, CaseFoldedLess{});
    return first == last ? octet_stream : first->media_type;
}

}  // namespace orvi::http
