// What the server prints and prepares on disk before it serves.
#include <filesystem>
#include <fstream>
#include <functional>

#include "e2e/test_server.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// One command line together with the disk state before it and the output and disk state expected
// after it.
struct BannerCase {
    const char* name;
    std::vector<std::string> args;
    // Prepares the working directory before the start.
    std::function<void(const fs::path& cwd)> setup;
    // The content directory the banner must show, given the working directory.
    std::function<std::string(const fs::path& cwd)> content_shown;
    // The whole banner line, leading spaces included, because it goes into a comparison of the
    // complete output.
    std::string auth_line;
    // The content directory that must exist afterwards, relative to cwd.
    std::string created;
};

// The banner shows the path exactly as given on the command line.
std::function<std::string(const fs::path&)> as_typed(std::string typed) {
    // Ignores the working directory it is handed: a path that did not exist at the start is shown
    // unresolved.
    return [typed](const fs::path&) { return typed; };
}

// Stands in for setup where a case needs no preparation, so that the loop can call setup without
// testing for an empty std::function.
void nothing(const fs::path&) {}

TEST(Banner, PrintsTheTwentyLinesThenTheListeningLines) {
    const std::vector<BannerCase> cases = {
        {"defaults_create_content_as_typed",
         {},
         nothing,
         as_typed("./content"),
         "  Username: admin",
         "content"},
        {"guest_access",
         {"--dav-guest"},
         nothing,
         as_typed("./content"),
         "  Auth: Guest access",
         "content"},
        {"user_name",
         {"--dav-user", "bob"},
         nothing,
         as_typed("./content"),
         "  Username: bob",
         "content"},
        {"missing_relative_dir_shown_as_typed",
         {"-c", "new/sub"},
         nothing,
         as_typed("new/sub"),
         "  Username: admin",
         "new/sub"},
        {"existing_dir_is_canonicalised",
         {"--content-dir", "link/./"},
         [](const fs::path& cwd) {
             // The link target is relative and resolves beside the link, so "link/./" leads to
             // cwd/real. The banner must show neither the link nor the dot. The expected string is
             // built from cwd itself, so cwd must already be free of symbolic links.
             fs::create_directory(cwd / "real");
             fs::create_directory_symlink("real", cwd / "link");
         },
         [](const fs::path& cwd) { return (cwd / "real").string(); },
         "  Username: admin",
         "real"},
        // Canonicalisation succeeds for any existing object, not only directories.
        {"existing_file_is_canonicalised",
         {"-c", "notes.txt"},
         [](const fs::path& cwd) { std::ofstream(cwd / "notes.txt") << "x"; },
         [](const fs::path& cwd) { return (cwd / "notes.txt").string(); },
         "  Username: admin",
         "notes.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        // Has to run before the start, because whether the content directory exists by then
        // decides which form of the path is printed.
        c.setup(server.work.path());
        ASSERT_TRUE(server.start(c.args));

        std::string socket = server.socket_path().string();
        // Compares the entire output rather than searching it, so an extra, missing or reordered
        // line fails the case.
        EXPECT_EQ(server.process->stdout_text(),
                  expected_banner(socket, c.content_shown(server.work.path()), c.auth_line) +
                      std::string(kListeningLine) + "\n" + std::string(kSocketLinePrefix) + socket +
                      "\n");
        EXPECT_EQ(server.process->stderr_text(), "");
        // Tests for existence only, since in the notes.txt case the content path is a regular file
        // and is_directory would fail.
        EXPECT_TRUE(fs::exists(server.work.path() / c.created));
        EXPECT_TRUE(fs::is_directory(server.socket_path().parent_path()));
        EXPECT_FALSE(fs::exists(server.socket_path())) << "no socket is ever bound there";
    }
}

TEST(Banner, HomeWithTrailingSlashGivesNoDoubledSlash) {
    TestServer server;
    // The second argument replaces the home path, here with a slash at its end. Plain joining with
    // "/" would then print two slashes in a row.
    ASSERT_TRUE(server.start({}, server.home.path().string() + "/"));
    std::string socket = server.home.path().string() + "/" + std::string(kSocketSuffix);
    // The newlines on both sides tie the match to a complete line, so a longer path that merely
    // contains this one does not pass.
    EXPECT_TRUE(contains(server.process->stdout_text(), "\nSocket: " + socket + "\n"));
    EXPECT_TRUE(
        contains(server.process->stdout_text(), std::string(kSocketLinePrefix) + socket + "\n"));
}

// What lies at the socket path before the start, and what must be left there.
TEST(Banner, StaleObjectAtSocketPathIsRemoved) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& socket)> make;
        // A link that resolves is removed, but a dangling one stays in place.
        bool link_remains;
        const char* kept;  // a file beside it that must survive, if any
    };
    const Case cases[] = {
        {"regular_file", [](const fs::path& s) { std::ofstream(s) << "stale"; }, false, nullptr},
        {"link_to_file",
         [](const fs::path& s) {
             // The link names its target relative to the socket directory. The target must outlive
             // the start, which shows that the link was removed and not the file behind it.
             std::ofstream(s.parent_path() / "target") << "kept";
             fs::create_symlink("target", s);
         },
         false, "target"},
        {"dangling_link", [](const fs::path& s) { fs::create_symlink("nowhere", s); }, true,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        // The server can create this directory itself, but make needs it before the server runs.
        fs::create_directories(server.socket_path().parent_path());
        c.make(server.socket_path());
        ASSERT_TRUE(server.start());
        // is_symlink examines the link itself while exists follows it. For dangling_link the first
        // is therefore true and the second false.
        EXPECT_EQ(fs::is_symlink(server.socket_path()), c.link_remains);
        EXPECT_FALSE(fs::exists(server.socket_path()));
        EXPECT_EQ(server.process->stderr_text(), "");
        if (c.kept) {
            EXPECT_TRUE(fs::is_regular_file(server.socket_path().parent_path() / c.kept));
        }
    }
}

}  // namespace
}  // namespace orvi::test
