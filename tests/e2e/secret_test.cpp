// The WebDAV password, however it is given, stays out of everything another
// local user or a log could see: the process's command line and environment,
// its standard output and error, and the answers it sends. Checked after
// refused and after accepted logins too, since either could be logged.
#include <filesystem>
#include <fstream>

#include "e2e/test_server.hpp"
#include "support/basic_credentials.hpp"
#include "support/file_io.hpp"

namespace orvi::test {
namespace {

std::pair<std::string, std::string> basic(std::string_view user, std::string_view password) {
    return {"Authorization", basic_credentials(user, password)};
}

// Every place the password must not appear, with what was found there.
void expect_absent(ServerProcess& p, std::string_view password) {
    const std::string proc = "/proc/" + std::to_string(p.pid());
    const std::string cmdline = read_file(proc + "/cmdline");
    EXPECT_FALSE(cmdline.empty());
    EXPECT_FALSE(contains(cmdline, password)) << cmdline;
    const std::string environ = read_file(proc + "/environ");
    EXPECT_FALSE(environ.empty());
    EXPECT_FALSE(contains(environ, password)) << environ;
    EXPECT_FALSE(contains(p.stdout_text(), password)) << p.stdout_text();
    EXPECT_FALSE(contains(p.stderr_text(), password)) << p.stderr_text();
}

// Refused and accepted logins on the WebDAV service and the file endpoints;
// no answer may carry the password either.
void log_in_and_out(std::string_view password) {
    const auto wrong = basic("bob", "wrong-" + std::string(password));
    const auto wrong_user = basic("eve", password);
    const auto right = basic("bob", password);
    const struct {
        const char* method;
        const char* target;
        std::pair<std::string, std::string> auth;
        int status;
    } steps[] = {
        {"PROPFIND", "/dav/", wrong, 401},    {"GET", "/dav/missing.txt", wrong_user, 401},
        {"GET", "/api/files", wrong, 401},    {"PROPFIND", "/dav/", right, 207},
        {"PUT", "/dav/note.txt", right, 201}, {"GET", "/dav/note.txt", right, 200},
        {"GET", "/api/files", right, 200},    {"GET", "/api/file?path=note.txt", right, 200},
        {"PROPFIND", "/dav/", wrong, 401},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.method) + " " + s.target);
        RawResponse r = request(s.method, s.target, {s.auth, {"Depth", "1"}},
                                s.method == std::string_view("PUT") ? "text" : "");
        EXPECT_EQ(r.status, s.status);
        EXPECT_FALSE(contains(r.body, password));
        for (const auto& [name, value] : r.fields) EXPECT_FALSE(contains(value, password)) << name;
    }
}

TEST(Secret, PasswordGivenByOptionIsNowhereToBeSeen) {
    const struct {
        std::vector<std::string> args;
        std::string password;
    } forms[] = {
        {{"--dav-pass", "s3cretPW"}, "s3cretPW"},
        {{"--dav-pass=s3cretPW"}, "s3cretPW"},
        // Values that look like options or hold an "=".
        {{"--dav-pass", "-s3cretPW"}, "-s3cretPW"},
        {{"--dav-pass", "--s3cretPW"}, "--s3cretPW"},
        {{"--dav-pass=a=s3cretPW"}, "a=s3cretPW"},
        // Followed by further options.
        {{"--dav-pass", "s3cretPW", "--content-dir", "served"}, "s3cretPW"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(::testing::PrintToString(f.args));
        std::vector<std::string> args = {"--dav-user", "bob", "--file-api"};
        args.insert(args.end(), f.args.begin(), f.args.end());
        TestServer server;
        ASSERT_TRUE(server.start(args));
        expect_absent(*server.process, f.password);
        log_in_and_out(f.password);
        expect_absent(*server.process, f.password);
    }
}

TEST(Secret, PasswordFromAFileIsNowhereToBeSeen) {
    constexpr std::string_view kPassword = "f1le-s3cret";
    TestServer server;
    const std::filesystem::path file = server.home.path() / "dav-pass";
    std::ofstream(file) << kPassword << "\nsecond line\n";
    ASSERT_TRUE(
        server.start({"--dav-user", "bob", "--file-api", "--dav-pass-file", file.string()}));
    expect_absent(*server.process, kPassword);
    log_in_and_out(kPassword);
    expect_absent(*server.process, kPassword);
}

// A refused start-up names what was wrong, never the password beside it.
TEST(Secret, UsageErrorsDoNotRepeatThePassword) {
    const std::vector<std::string> cases[] = {
        {"--dav-pass", "s3cretPW", "unexpected"},
        {"--dav-pass", "s3cretPW", "--bogus"},
        {"--dav-pass=s3cretPW", "--dav-pass=s3cretPW"},
        {"--dav-pass", "s3cretPW", "--dav-pass-file", "/nonexistent"},
        {"--dav-pass", "s3cretPW", "--dav-guest=yes"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        TestServer server;
        ServerProcess& p = server.launch(args);
        EXPECT_EQ(p.wait_exit(), 2);
        EXPECT_FALSE(p.stdout_text().empty() && p.stderr_text().empty());
        EXPECT_FALSE(contains(p.stdout_text(), "s3cretPW")) << p.stdout_text();
        EXPECT_FALSE(contains(p.stderr_text(), "s3cretPW")) << p.stderr_text();
    }
}

}  // namespace
}  // namespace orvi::test
