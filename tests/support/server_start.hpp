// Starting the real binary the way the end-to-end and fault tests do: HOME
// and nothing else in its environment, a working directory of its own, and a
// start that counts once the server has written a given stdout line.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/server_process.hpp"

namespace orvi::test {

// The binary with `args`, HOME=`home` as its whole environment and `cwd` as
// its working directory, run through `launcher` when one is given.
ServerProcess::Options server_options(std::vector<std::string> args, std::string home,
                                      std::filesystem::path cwd,
                                      std::vector<std::string> launcher = {});

// Waits for a stdout line starting with `prefix`. The failure carries the
// exit status, when the server has ended, and all it wrote.
::testing::AssertionResult await_start_line(ServerProcess& p, std::string_view prefix);

}  // namespace orvi::test
