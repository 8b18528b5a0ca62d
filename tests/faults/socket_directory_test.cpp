// A home where the socket directory cannot be prepared: the server ends
// with status 1 and one "Error: " line before it prints anything on
// standard output. A directory that is already in place needs no writing.
#include "faults/fault_server.hpp"
#include "faults/mounts.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

void expect_start_up_error(ServerProcess& p, const std::string& first_words,
                           std::string_view reason) {
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_EQ(p.stdout_text(), "");
    const std::string& err = p.stderr_text();
    EXPECT_EQ(err.rfind("Error: " + first_words, 0), 0u) << err;
    EXPECT_TRUE(contains(err, reason)) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

class ReadOnlyHome : public ::testing::Test {
protected:
    void SetUp() override {
        if (!private_mounts_available())
            GTEST_SKIP() << "needs a mount namespace of its own: " << private_mounts_reason();
    }
    // A read-only file system holding what `prepare` left in it.
    void make_home(void (*prepare)(const fs::path& home)) {
        disk_.emplace(home_.path(), "size=64k,mode=0755");
        prepare(home_.path());
        disk_->remount_read_only();
    }
    fs::path socket_path() const { return home_.path() / kSocketSuffix; }

    TempDir home_{"orvi-ro-home"};
    std::optional<Tmpfs> disk_;  // unmounted before the directory goes
    FaultServer server_;
};

TEST_F(ReadOnlyHome, MissingSocketDirectoryEndsWithOne) {
    make_home([](const fs::path&) {});
    ServerProcess& p = server_.launch({}, {}, home_.path().string());
    expect_start_up_error(p, "create directory " + (home_.path() / "orvi").string(),
                          "Read-only file system");
}

TEST_F(ReadOnlyHome, StaleSocketThatCannotGoEndsWithOne) {
    make_home([](const fs::path& home) {
        fs::create_directories((home / kSocketSuffix).parent_path());
        write_bytes(home / kSocketSuffix, "");
    });
    ServerProcess& p = server_.launch({}, {}, home_.path().string());
    expect_start_up_error(p, "remove stale file " + socket_path().string(),
                          "Read-only file system");
}

TEST_F(ReadOnlyHome, ExistingSocketDirectoryIsEnough) {
    make_home(
        [](const fs::path& home) { fs::create_directories((home / kSocketSuffix).parent_path()); });
    ServerProcess& p = server_.launch({}, {}, home_.path().string());
    ASSERT_TRUE(p.wait_for_stdout_line("RPC Socket path (configured): "))
        << p.stdout_text() << p.stderr_text();
    EXPECT_EQ(request("GET", "/favicon.svg").status, 200);
}

TEST(UnwritableHome, SocketDirectoryRefusedEndsWithOne) {
    // Closed by its permission bits, which bind root too once it gives up
    // the override capabilities.
    FaultServer server;
    fs::permissions(server.home.path(), fs::perms::owner_read | fs::perms::owner_exec);
    ServerProcess& p = server.launch({}, without_permission_override());
    expect_start_up_error(p, "create directory " + (server.home.path() / "orvi").string(),
                          "Permission denied");
    fs::permissions(server.home.path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace orvi::test
