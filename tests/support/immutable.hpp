// The immutable attribute, which stops even root from removing or changing a
// file: how a test keeps a member in place whoever runs it.
#pragma once

#include <filesystem>

namespace orvi::test {

// Sets or clears the attribute on `p`; false where the file system has none
// or the process may not set it.
bool set_immutable(const std::filesystem::path& p, bool on);

}  // namespace orvi::test
