// File extension to media type, from the system's standard table at build time.
#pragma once

#include <string_view>

namespace orvi::http {

// The media type for a file name (the part after its last "/"), or
// "application/octet-stream" without an extension or a table entry.
std::string_view media_type_for(std::string_view name) noexcept;

}  // namespace orvi::http
