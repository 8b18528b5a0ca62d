// Files as the tests prepare and inspect them: whole contents in and out,
// random contents, modes, and the names a directory holds.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::test {

// Creates or truncates the file.
void write_file(const std::filesystem::path& p, std::string_view bytes);
// The whole file; "" when it cannot be opened.
std::string read_file(const std::filesystem::path& p);
// n bytes, the same ones for the same seed.
std::string random_bytes(std::size_t n, unsigned seed);
// The server's entity tag of what is at p now (links followed), in the
// getetag form, without quotes.
std::string entity_tag_of(const std::filesystem::path& p);
// The permission bits of what is at p (links followed).
mode_t mode_of(const std::filesystem::path& p);
// The entries' names, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

}  // namespace orvi::test
