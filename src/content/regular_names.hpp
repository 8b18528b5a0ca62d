// Names the connection's thread last found to be regular files, with the
// file each led to, so the next open of such a name for reading skips the
// look (O_PATH and status) that keeps FIFOs and devices from being opened.
// Per thread, so no lock; bounded.
#pragma once

#include <optional>
#include <string_view>

#include "content/file_id.hpp"

namespace orvi::content {

// The file `rel` beneath `root` led to when last seen as a regular file.
std::optional<FileId> known_regular(std::string_view root, std::string_view rel);
void remember_regular(std::string_view root, std::string_view rel, FileId id);
void forget_regular(std::string_view rel);

}  // namespace orvi::content
