// The WebDAV password must not stay visible to other local users: not in the
// process's command line and not in anything it prints.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/test_server.hpp"

namespace orvi::test {
namespace {

constexpr std::string_view kPassword = "s3cretPW";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error, so callers must check for
    // that themselves.
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Password, IsScrubbedFromTheCommandLine) {
    // The value as an argument of its own, joined to the option by "=", and placed between other
    // options.
    const std::vector<std::string> forms[] = {
        {"--dav-pass", std::string(kPassword)},
        {std::string("--dav-pass=").append(kPassword)},
        {"--dav-user", "bob", "--dav-pass", std::string(kPassword), "--dav-guest"},
    };
    for (const auto& args : forms) {
        SCOPED_TRACE(::testing::PrintToString(args));
        TestServer server;
        ASSERT_TRUE(server.start(args));
        pid_t pid = server.process->pid();
        // Read after start has returned, when the scrubbing must already be done.
        std::string cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
        // Without this, an unreadable cmdline would let the next check pass for nothing.
        EXPECT_FALSE(cmdline.empty());
        EXPECT_FALSE(contains(cmdline, kPassword)) << cmdline;
        EXPECT_FALSE(contains(server.process->stdout_text(), kPassword));
        EXPECT_FALSE(contains(server.process->stderr_text(), kPassword));
        // Overwriting the arguments must not disturb the running server.
        EXPECT_EQ(request("GET", "/favicon.svg").status, 200);
    }
}

TEST(Password, CanComeFromAFile) {
    TestServer server;
    std::filesystem::path file = server.home.path() / "dav-pass";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server reads it.
    std::ofstream(file) << kPassword << "\n";
    ASSERT_TRUE(server.start({"--dav-pass-file", file.string()}));
    EXPECT_FALSE(contains(server.process->stdout_text(), kPassword));
    EXPECT_FALSE(contains(server.process->stderr_text(), kPassword));
}

}  // namespace
}  // namespace orvi::test
