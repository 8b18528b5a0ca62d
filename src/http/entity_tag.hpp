// Entity tags and modification times derived from a file's status: what
// WebDAV's GET, PUT and PROPFIND and the editor's file endpoint send for a
// file, so a tag read through one is valid in a condition sent to the other.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace orvi::http {

// Microseconds since the epoch (seconds * 1000000 + nanoseconds / 1000).
std::int64_t mtime_micros(const struct stat& st) noexcept;

// "inode-size-mtime" for a regular file, "inode-mtime" for anything else, in
// lower-case hexadecimal without leading zeros; no quotes (the getetag form).
std::string entity_tag(const struct stat& st);
// The same, appended to out without a temporary string.
void append_entity_tag(std::string& out, const struct stat& st);

// The ETag header value: the tag in double quotes (a strong tag).
std::string etag_header(const struct stat& st);

}  // namespace orvi::http
