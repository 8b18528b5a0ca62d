// The one write loop of the file system layer: PUT, PATCH, the editor's
// saves and the copy fallback all write through it. Blocks.
#pragma once

#include <cstdint>
#include <span>

namespace orvi::content {

// Writes all of data at offset (pwrite, retried until done); an errno value.
int write_all_at(int fd, std::span<const char> data, std::uint64_t offset) noexcept;

}  // namespace orvi::content
