// Trees deeper than any path can name, built and removed with descriptors
// only, so neither step depends on the code under test or on PATH_MAX.
#pragma once

#include <filesystem>
#include <string>

namespace orvi::test {

// Makes `top` beneath `parent` and a chain of `levels` directories below it,
// each named "d", with a file "m" ("middle") halfway down and a file "f"
// ("bottom") in the deepest one. One descriptor at a time.
void make_deep_tree(const std::filesystem::path& parent, const std::string& top, int levels);

// Removes `dir` and everything beneath it, whatever the depth: each
// subdirectory is first moved up beside `dir`, so nothing is ever more than
// one level down. Throws std::system_error on failure.
void remove_deep_tree(const std::filesystem::path& dir);

}  // namespace orvi::test
