/*
 * Builds the options for a server run and waits for its first sign of life, turning a missing line
 * into a test failure that carries the captured output.
 */
#include "support/server_start.hpp"

namespace orvi::test {

ServerProcess::Options server_options(std::vector<std::string> args, std::string home,
                                      std::filesystem::path cwd,
                                      std::vector<std::string> launcher) {
    ServerProcess::Options options;
    options.args = std::move(args);
    options.env = {"HOME=" + home};
    options.cwd = std::move(cwd);
    options.launcher = std::move(launcher);
    return options;
}

::testing::AssertionResult await_start_line(ServerProcess& p, std::string_view prefix) {
    if (p.wait_for_stdout_line(prefix)) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "the server did not report listening";
    // wait_exit returns the stored status but first reads what the pipes still hold, so the texts
    // below include it.
    if (!p.running()) failure << " (exit status " << p.wait_exit() << ")";
    return failure << "\nstdout:\n" << p.stdout_text() << "\nstderr:\n" << p.stderr_text();
}

}  // namespace orvi::test
