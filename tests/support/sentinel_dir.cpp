/*
 * Plants one random marker in two files and fingerprints the whole tree, so a later fingerprint
 * can show whether anything was added, removed or altered. The constructor writes the files first
 * and stores the baseline last; unchanged() takes a new snapshot and names the entries that
 * differ. files_containing searches a given tree for a piece of text, using the same whole-file
 * reader as the snapshot.
 */
#include "support/sentinel_dir.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>

namespace orvi::test {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string random_marker() {
    std::random_device rd;
    std::string out = "SENTINEL-";
    for (int i = 0; i < 4; ++i) out += std::to_string(rd());
    return out;
}

}  // namespace

SentinelDir::SentinelDir() : secret_(random_marker()) {
    std::ofstream(secret_file(), std::ios::binary) << secret_;
    fs::create_directory(path() / "d");
    std::ofstream(path() / "d" / "inner.txt", std::ios::binary) << secret_;
    // Taken last: a write after this point would make unchanged() fail.
    initial_ = snapshot();
}

// One line per entry: type and mode, size, mtime and, for files, contents.
std::map<std::string, std::string> SentinelDir::snapshot() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(path())) {
        // lstat describes a link itself, so swapping a file for a link to an identical one still
        // shows.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string line = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                           std::to_string(st.st_mtim.tv_sec) + "." +
                           std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) {
            line += ' ';
            line += read_file(e.path());
        }
        out[fs::relative(e.path(), path()).string()] = line;
    }
    struct stat top {};
    ::lstat(path().c_str(), &top);
    // The iterator leaves out the top directory. Its mtime reveals a file created there and
    // deleted again, which leaves the entries alike.
    out["."] = std::to_string(top.st_mode) + " " + std::to_string(top.st_mtim.tv_sec) + "." +
               std::to_string(top.st_mtim.tv_nsec);
    return out;
}

::testing::AssertionResult SentinelDir::unchanged() const {
    const auto now = snapshot();
    if (now == initial_) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the directory outside the root changed:";
    for (const auto& [name, line] : initial_) {
        auto it = now.find(name);
        if (it == now.end())
            failure << "\n  gone: " << name;
        else if (it->second != line)
            failure << "\n  changed: " << name;
    }
    // Names only in the new snapshot, which the loop above cannot meet.
    for (const auto& [name, line] : now)
        if (!initial_.contains(name)) failure << "\n  new: " << name;
    return failure;
}

std::string files_containing(const fs::path& root, std::string_view needle) {
    std::string out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // is_regular_file follows links, so links need their own test.
        if (!e.is_regular_file() || e.is_symlink()) continue;
        if (read_file(e.path()).find(needle) != std::string::npos)
            out += fs::relative(e.path(), root).string() + " ";
    }
    return out;
}

}  // namespace orvi::test
