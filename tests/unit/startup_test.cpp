/*
 * Checks the startup helpers through what they return and what they leave on disk. The banner
 * tests build the text from a default Args, split it into lines and compare it whole, then set one
 * or two fields and look at what changed. The socket tests share a fixture that gives each test
 * its own temporary tree, call prepare_socket_directory on a path inside it and inspect the file
 * system afterwards, or expect a system_error. A last test pins the wording of a system error.
 */
#include "app/startup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/system/system_error.hpp>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvi::app {
namespace {

namespace fs = std::filesystem;

// getline drops the line break and reports no extra line after a final one: "a\n" gives one line,
// "a\n\n" gives "a" and "". The empty string that closes the expected banner therefore stands for
// a blank last line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(Banner, TwentyLinesWithTheFourValues) {
    Args args;
    const std::string rule(50, '=');
    auto lines =
        lines_of(banner_text(args, "/h/orvi/var/sockets/orvi_editor_admin.sock", "content"));
    const std::vector<std::string> expected = {
        rule,
        "Orvi Editor UI",
        "Version: 0.1.0",
        "Socket: /h/orvi/var/sockets/orvi_editor_admin.sock",
        "Content directory: content",
        rule,
        "Editor UI:",
        "  /                - File browser",
        "  /editor          - File browser",
        "  /edit            - Single file editor",
        "",
        "WebDAV:",
        "  /dav/            - WebDAV endpoint",
        "  Username: admin",
        "",
        "API:",
        "  POST /rpc        - JSON-RPC proxy",
        "  WS   /ws/voice   - Voice transcription",
        rule,
        "",
    };
    EXPECT_EQ(lines, expected);

    args.dav_guest = true;
    args.dav_pass = "secret";
    // The lone 0xFF byte is not valid UTF-8, so this call also shows the directory name being
    // repaired for output.
    std::string guest = banner_text(args, "/s", "/c\xFF");
    // Index 13 is the line that read "  Username: admin" above, so guest access replaces that line
    // and does not shift the rest.
    EXPECT_EQ(lines_of(guest)[13], "  Auth: Guest access");
    EXPECT_EQ(guest.find("Username"), std::string::npos);
    EXPECT_EQ(guest.find("secret"), std::string::npos);
    EXPECT_EQ(lines_of(guest)[4], "Content directory: /c\xEF\xBF\xBD");
}

TEST(Banner, FileServiceAddsOneLineAfterTheVoiceLine) {
    Args args;
    const std::vector<std::string> without = lines_of(banner_text(args, "/s", "content"));
    args.file_api = true;
    const std::vector<std::string> with = lines_of(banner_text(args, "/s", "content"));

    // The position is searched for, so lines added earlier in the banner do not break this test.
    const auto voice =
        std::find(without.begin(), without.end(), "  WS   /ws/voice   - Voice transcription");
    ASSERT_NE(voice, without.end());
    std::vector<std::string> expected = without;
    // The iterator belongs to another vector, so it is turned into an offset before use; the 1
    // moves past the voice line.
    expected.insert(
        expected.begin() + (voice - without.begin()) + 1,
        {"  GET  /api/files, GET|POST /api/file - Editor file service",
         "  GET  /api/info, /api/find, /api/download - File browser: look up, find, download",
         "  POST /api/move, /api/delete, /api/mkdir, /api/upload - File browser: change files",
         "  GET  /api/events - Changes beneath the content directory (server-sent events)"});
    EXPECT_EQ(with, expected);
}

class SocketDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into its argument, which is why this is a writable array
        // and not a literal.
        char tmpl[] = "/tmp/orvi-sockdir-XXXXXX";
        root_ = mkdtemp(tmpl);
        // Four levels, home to sockets, do not exist yet below the root.
        path_ = (root_ / "home/orvi/var/sockets/orvi_editor_admin.sock").string();
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
    std::string path_;
};

TEST_F(SocketDirectory, CreatesAncestorsAndRemovesAStaleFile) {
    prepare_socket_directory(path_);
    EXPECT_TRUE(fs::is_directory(fs::path(path_).parent_path()));
    { std::ofstream(path_) << "stale"; }
    prepare_socket_directory(path_);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(SocketDirectory, DanglingLinkStaysAndADirectoryIsFatal) {
    prepare_socket_directory(path_);
    fs::create_symlink(root_ / "nowhere", path_);
    // The link's target is missing, so a test that follows links would call the path free.
    // is_symlink looks at the link itself.
    prepare_socket_directory(path_);
    EXPECT_TRUE(fs::is_symlink(path_));
    fs::remove(path_);

    fs::create_directory(path_);
    EXPECT_THROW(prepare_socket_directory(path_), boost::system::system_error);
}

TEST_F(SocketDirectory, AFileInTheWayOfTheDirectoryIsFatal) {
    // Stops one level short, so that a regular file can take the name the last directory needs.
    fs::create_directories(root_ / "home/orvi/var");
    { std::ofstream(root_ / "home/orvi/var/sockets") << "x"; }
    EXPECT_THROW(prepare_socket_directory(path_), boost::system::system_error);
}

TEST(SystemErrorText, NamesKindNumberAndMessage) {
    // 98 is EADDRINUSE on Linux, and the expected text spells it out.
    EXPECT_EQ(describe_system_error("bind 127.0.0.1:8080", EADDRINUSE),
              "bind 127.0.0.1:8080: Address already in use (errno 98, EADDRINUSE)");
}

}  // namespace
}  // namespace orvi::app
