// The extension-to-media-type table compiled into the executable. Its
// definition is generated at build time from the system's mime.types
// (tools/media_types_gen.cpp).
#pragma once

#include <span>
#include <string_view>

namespace orvi::http::detail {

struct MediaTypeEntry {
    std::string_view extension;  // lower case, without the dot
    std::string_view media_type;
};

// Sorted by extension in byte order, one entry per extension.
std::span<const MediaTypeEntry> embedded_media_types() noexcept;

}  // namespace orvi::http::detail
