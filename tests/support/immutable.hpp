// The immutable attribute, which stops even root from removing or changing a
// file: how a test keeps a member in place whoever runs it.
#pragma once

#include <filesystem>

namespace orvi::test {

// Sets or clears the attribute on `p`; false where the file system has none
// or the process may not set it.
bool set_immutable(const std::filesystem::path& p, bool on);

// Keeps every member of a folder where it is while the object lives: the
// folder without write permission or, for root (whom that does not stop),
// with the immutable attribute.
class HeldFolder {
public:
    explicit HeldFolder(std::filesystem::path dir);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // False where neither way works here (the test should skip).
    bool held() const { return held_; }

private:
    std::filesystem::path dir_;
    bool held_ = false;
};

}  // namespace orvi::test
