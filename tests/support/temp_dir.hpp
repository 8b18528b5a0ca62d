// A fresh directory under the system temporary directory, removed with all
// its contents when the object goes away.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvi::test {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "orvi-test");
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&&) = delete;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace orvi::test
