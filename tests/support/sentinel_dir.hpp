// A directory outside the content root holding a secret, for tests that try
// to read or write through the server past the root: they check that no
// answer ever carries the secret and that the directory never changes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/temp_dir.hpp"

namespace orvi::test {

class SentinelDir {
public:
    // Lays out secret.txt and d/inner.txt, both holding secret(), and
    // records the state that unchanged() compares against.
    SentinelDir();

    const std::filesystem::path& path() const { return dir_.path(); }
    std::string name() const { return path().filename().string(); }
    // A random marker no answer may ever contain.
    const std::string& secret() const { return secret_; }
    std::filesystem::path secret_file() const { return path() / "secret.txt"; }

    // The same entries with the same types, modes, sizes, contents and
    // modification times as at construction.
    ::testing::AssertionResult unchanged() const;

private:
    std::map<std::string, std::string> snapshot() const;

    TempDir dir_{"orvi-sentinel"};
    std::string secret_;
    std::map<std::string, std::string> initial_;
};

// Every regular file beneath `root` (links not followed) that contains
// `needle`, as paths relative to root; empty when none does.
std::string files_containing(const std::filesystem::path& root, std::string_view needle);

}  // namespace orvi::test
