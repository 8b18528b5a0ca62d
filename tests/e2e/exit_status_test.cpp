// How the process ends when it cannot or must not serve.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "e2e/test_server.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// Covers unknown, incomplete, repeated and malformed arguments, all of which must end the process
// before it touches the disk.
TEST(ExitStatus, UsageErrorsEndWithStatusTwoBeforeAnythingElse) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Often just the option's name, so the wording of the message can change without breaking
        // the case.
        const char* reason;  // expected in the message besides the --help hint
    };
    const Case cases[] = {
        {"unknown_option", {"--bogus"}, "--bogus"},
        {"no_version_option", {"--version"}, "--version"},
        {"positional", {"stray"}, "stray"},
        {"missing_value", {"--content-dir"}, "--content-dir"},
        {"leading_zero_address", {"--allow", "01.2.3.4"}, "invalid IP address syntax"},
        {"host_name_address", {"-a", "localhost"}, "invalid IP address syntax"},
        {"prefix_length_address", {"--allow=127.0.0.1/32"}, "invalid IP address syntax"},
        {"three_field_address", {"-a", "1.2.3"}, "invalid IP address syntax"},
        {"flag_with_value", {"--dav-guest=x"}, "--dav-guest"},
        {"content_dir_twice", {"-c", "a", "-c", "b"}, "content"},
        {"user_twice", {"--dav-user", "a", "--dav-user=b"}, "dav-user"},
        {"guest_twice", {"--dav-guest", "--dav-guest"}, "dav-guest"},
        // An empty password would admit anyone who names the user.
        {"empty_password", {"--dav-pass", ""}, "the password is empty"},
        {"empty_password_file", {"--dav-pass-file", "/dev/null"}, "is empty"},
        {"origin_with_path", {"--allow-origin", "https://shell.test/"}, "--allow-origin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        // Uses launch instead of start because the process is expected to exit rather than to
        // begin serving.
        ServerProcess& p = server.launch(c.args);
        EXPECT_EQ(p.wait_exit(), 2);
        EXPECT_EQ(p.stdout_text(), "");
        EXPECT_TRUE(contains(p.stderr_text(), "--help")) << p.stderr_text();
        EXPECT_TRUE(contains(p.stderr_text(), c.reason)) << p.stderr_text();
        // Both directories began empty. Finding them still empty shows that the arguments were
        // judged before any preparation on disk.
        EXPECT_TRUE(fs::is_empty(server.work.path())) << "no content directory";
        EXPECT_TRUE(fs::is_empty(server.home.path())) << "no socket directory";
    }
}

TEST(ExitStatus, HelpPrintsOnStdoutAndEndsWithZero) {
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        TestServer server;
        ServerProcess& p = server.launch({flag});
        EXPECT_EQ(p.wait_exit(), 0);
        EXPECT_TRUE(
            contains(p.stdout_text(),
                     "Orvi Editor UI \u2014 HTTP admin interface with WebDAV and RPC proxy"))
            << p.stdout_text();
        EXPECT_TRUE(contains(p.stdout_text(), "Print help"));
        // Spot checks only: options and environment variable names can be added to the help text
        // without touching this list.
        for (const char* option : {"--content-dir", "--allow", "--dav-user", "--dav-pass",
                                   "--dav-guest", "CONTENT_DIR", "ALLOWED_IPS"})
            EXPECT_TRUE(contains(p.stdout_text(), option)) << option;
        // Help that was asked for is regular output, so nothing may go to stderr, unlike the hint
        // after a usage error.
        EXPECT_EQ(p.stderr_text(), "");
        EXPECT_TRUE(fs::is_empty(server.work.path()));
    }
}

// A listener of our own on the server's port.
class PortBlocker {
public:
    // Failures are not reported from here but end up in bound_, so a test must check bound()
    // before relying on the port being taken.
    PortBlocker() {
        // Close-on-exec keeps the server process from inheriting this descriptor when it is
        // launched.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Lets the bind succeed while connections from earlier tests linger in TIME_WAIT on the
        // same port.
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kPort);
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        // Listening matters as well as binding: on Linux, two sockets that both set SO_REUSEADDR
        // can bind the same port as long as neither is listening.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 ::listen(fd_, 1) == 0;
    }
    ~PortBlocker() { ::close(fd_); }
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(ExitStatus, BusyPortPrintsBannerThenErrorAndEndsWithOne) {
    // Declared first and alive until the end of the test, so the port stays taken for the whole
    // run of the server.
    PortBlocker blocker;
    ASSERT_TRUE(blocker.bound());
    TestServer server;
    ServerProcess& p = server.launch({});
    EXPECT_EQ(p.wait_exit(), 1);
    // The banner without the listening lines: it is printed before the port is claimed, and the
    // listening lines only after that succeeded.
    EXPECT_EQ(p.stdout_text(),
              expected_banner(server.socket_path().string(), "./content", "  Username: admin"));
    // With position 0, rfind can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(p.stderr_text().rfind("Error: ", 0), 0u) << p.stderr_text();
    EXPECT_TRUE(contains(p.stderr_text(), "in use")) << p.stderr_text();
    EXPECT_EQ(p.stderr_text().back(), '\n');
}

TEST(ExitStatus, UnpreparableSocketPathEndsWithOneBeforeTheBanner) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything and get the home
        // path as an argument.
        void (*make)(const fs::path& home);
    };
    // The first case occupies the socket path with a directory instead of a removable file. The
    // second puts a regular file named "orvi" in the home directory, where a directory is needed.
    const Case cases[] = {
        {"directory_at_socket_path",
         [](const fs::path& home) { fs::create_directories(home / kSocketSuffix); }},
        {"file_blocks_socket_directory",
         [](const fs::path& home) { std::ofstream(home / "orvi") << "not a directory"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        c.make(server.home.path());
        ServerProcess& p = server.launch({});
        EXPECT_EQ(p.wait_exit(), 1);
        // Unlike the busy port, this failure leaves stdout empty, which places the socket path
        // preparation ahead of the banner.
        EXPECT_EQ(p.stdout_text(), "");
        EXPECT_EQ(p.stderr_text().rfind("Error: ", 0), 0u) << p.stderr_text();
    }
}

}  // namespace
}  // namespace orvi::test
