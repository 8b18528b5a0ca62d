/*
 * Moves whole files between disk and strings in binary mode, and reports on files through stat,
 * which follows links. A failed stat is a test failure in mode_of but an exception in
 * entity_tag_of.
 */
#include "support/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "webdav/etag.hpp"

namespace orvi::test {

namespace fs = std::filesystem;

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask keeps setuid, setgid and sticky as well as the nine rwx bits.
    return st.st_mode & 07777;
}

std::string entity_tag_of(const fs::path& p) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) throw std::runtime_error("stat " + p.string());
    return webdav::entity_tag(st);
}

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    // Keeps the low byte of each output; the standard fixes mt19937's sequence, so a seed gives
    // the same bytes everywhere.
    for (auto& c : out) c = char(rng());
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace orvi::test
