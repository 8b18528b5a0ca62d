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
    // The same file as sent with Content-Encoding gzip (a whole RFC 1952
    // member, whose body is `deflated`) and br (empty when brotli was not
    // smaller than gzip).
    std::string_view gzip;
    std::string_view brotli;
};

// Sorted by name in byte order.
std::span<const EmbeddedFile> embedded_files() noexcept;

}  // namespace orvi::app::detail
