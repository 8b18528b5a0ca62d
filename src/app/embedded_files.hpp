// The table of front-end files that the build compresses into the executable.
// Its definition is generated at build time (tools/embed_assets.cpp).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orvi::app::detail {

struct EmbeddedFile {
    std::string_view name;
    const char* deflated;  // raw deflate stream (RFC 1951, no framing)
    std::size_t deflated_size;
    std::size_t size;  // bytes after decompression
};

// Sorted by name in byte order.
std::span<const EmbeddedFile> embedded_files() noexcept;

}  // namespace orvi::app::detail
