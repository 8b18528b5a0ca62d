// The values start-up derives from the options: the socket path and the
// resolved content directory.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "app/args.hpp"
#include "support/temp_dir.hpp"

namespace orvi::app {
namespace {

namespace fs = std::filesystem;

// It has no leading slash, so the home placed before it must bring its own separator.
constexpr std::string_view kSocket = "orvi/var/sockets/orvi_editor_admin.sock";

// Joins by plain concatenation and adds no slash, so the argument must end in one:
// socket_under("/home/u/") gives /home/u/orvi/var/sockets/orvi_editor_admin.sock. Keeping it this
// simple means the expected values do not repeat the slash handling under test.
std::string socket_under(std::string_view home) {
    return std::string(home) + std::string(kSocket);
}

struct HomeCase {
    const char* name;
    // nullopt stands for an unset HOME and "" for one that is set but empty. The rows expect both
    // to fall through to passwd_home.
    std::optional<std::string_view> home_env;
    // nullopt means no password entry and "" an entry with an empty directory. With no usable
    // HOME, either one leads to /tmp.
    std::optional<std::string> passwd_home;
    std::string expected;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of a dump of the object's bytes.
void PrintTo(const HomeCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigSocketPath : public testing::TestWithParam<HomeCase> {};

// The rows pin the order of choice: a non-empty HOME, then a non-empty password home, then /tmp.
// Trailing slashes collapse to one, so "/home/u///" gives "/home/u/orvi/...", while "/" stays a
// single slash and "rel" stays relative.
TEST_P(ConfigSocketPath, PicksTheHomeAndJoinsWithOneSlash) {
    EXPECT_EQ(rpc_socket_path_for(GetParam().home_env, GetParam().passwd_home),
              GetParam().expected);
}

// The last argument turns each row's name into the test name, so names must be unique and use only
// letters, digits and underscores. The no_passwd_entry row spells its path out in full, which also
// checks socket_under and kSocket themselves.
INSTANTIATE_TEST_SUITE_P(
    ConfigHomes, ConfigSocketPath,
    testing::Values(
        HomeCase{"home_set", "/home/u", "/ignored", socket_under("/home/u/")},
        HomeCase{"home_trailing_slash", "/home/u/", std::nullopt, socket_under("/home/u/")},
        HomeCase{"home_many_trailing_slashes", "/home/u///", std::nullopt,
                 socket_under("/home/u/")},
        HomeCase{"home_is_root", "/", std::nullopt, socket_under("/")},
        HomeCase{"home_relative", "rel", std::nullopt, socket_under("rel/")},
        HomeCase{"home_empty_uses_passwd", "", "/var/lib/svc", socket_under("/var/lib/svc/")},
        HomeCase{"home_unset_uses_passwd", std::nullopt, "/var/lib/svc/",
                 socket_under("/var/lib/svc/")},
        HomeCase{"passwd_home_empty", "", "", socket_under("/tmp/")},
        HomeCase{"no_passwd_entry", "", std::nullopt,
                 "/tmp/orvi/var/sockets/orvi_editor_admin.sock"},
        HomeCase{"nothing_at_all", std::nullopt, std::nullopt, socket_under("/tmp/")}),
    [](const auto& info) { return std::string(info.param.name); });

// Changes HOME for one test and puts it back afterwards.
class ConfigHomeEnv : public testing::Test {
protected:
    void SetUp() override {
        // The value is copied because a later setenv or unsetenv may invalidate the pointer that
        // getenv returned.
        if (const char* home = ::getenv("HOME")) saved_ = home;
    }
    void TearDown() override {
        // An unset HOME must be removed again rather than set to "", so that later tests see the
        // same environment as before.
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    std::optional<std::string> saved_;
};

TEST_F(ConfigHomeEnv, ReadsHome) {
    ::setenv("HOME", "/srv/someone/", 1);
    EXPECT_EQ(rpc_socket_path(), socket_under("/srv/someone/"));
}

// The expected path is worked out from the real entry of the user running the test, so it holds on
// any machine, including one where that user has no entry.
TEST_F(ConfigHomeEnv, EmptyOrUnsetHomeFallsBackToThePasswordDatabase) {
    const passwd* entry = ::getpwuid(::getuid());
    // Copied at once, since getpwuid returns static storage that another lookup may overwrite. A
    // missing entry and a null directory both become "".
    std::string home = entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // The loop above stops at one character, so "/" survives it. The three outcomes are "" to
    // "/tmp/", "/" to "/", and for example "/root" to "/root/".
    const std::string expected = home.empty()  ? socket_under("/tmp/")
                                 : home == "/" ? socket_under("/")
                                               : socket_under(home + "/");
    ::setenv("HOME", "", 1);
    EXPECT_EQ(rpc_socket_path(), expected);
    ::unsetenv("HOME");
    EXPECT_EQ(rpc_socket_path(), expected);
}

TEST(ConfigPasswordDatabase, FindsTheCurrentUserAndNothingForAnUnknownUid) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr) << "the test user needs a password-database entry";
    EXPECT_EQ(password_database_home(::getuid()), std::string(entry->pw_dir));

    const uid_t unknown = 0x7ffffff0;
    // Establishes the precondition: if this machine did have such a user, the nullopt expected
    // below would prove nothing.
    ASSERT_EQ(::getpwuid(unknown), nullptr);
    EXPECT_EQ(password_database_home(unknown), std::nullopt);
}

// A private temporary directory that is also the working directory for the
// test, so relative paths can be tried without touching anything else.
class ConfigContentDir : public testing::Test {
protected:
    // The old directory has to be read before the change, or TearDown would have nowhere to return
    // to.
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    // Runs before the fixture's members are destroyed, so the process has already left the
    // temporary directory when dir_ goes away.
    void TearDown() override { fs::current_path(saved_cwd_); }

    // Tests compare canonical results with paths built from this, so they rely on the temporary
    // path being canonical itself.
    const fs::path& root() const { return dir_.path(); }

    test::TempDir dir_{"orvi-config"};
    fs::path saved_cwd_;
};

TEST_F(ConfigContentDir, ExistingPathsComeBackCanonical) {
    fs::create_directories(root() / "a" / "b");
    std::ofstream(root() / "a" / "file.txt") << "x";
    fs::create_directory_symlink(root() / "a" / "b", root() / "link");

    // The typed side is a string, not a path, so the exact spelling reaches the function.
    // "./link/../file.txt" shows that links are followed before ".." applies: link is a/b, its
    // parent is a, giving a/file.txt. Purely textual folding would look for file.txt in the root.
    const std::pair<std::string, fs::path> cases[] = {
        {(root() / "a").string(), root() / "a"},
        {(root() / "a" / "b" / ".." / "." / "b" / "").string(), root() / "a" / "b"},
        {"a/b", root() / "a" / "b"},                        // relative becomes absolute
        {".", root()},                                      // the working directory itself
        {"link", root() / "a" / "b"},                       // links are resolved
        {"./link/../file.txt", root() / "a" / "file.txt"},  // ".." after the link
        {"a/file.txt", root() / "a" / "file.txt"},          // not a directory: still canonical
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(resolve_content_dir(typed), expected.string());
    }
    EXPECT_FALSE(fs::exists(root() / "a" / "b" / "b")) << "nothing created for resolvable paths";
}

// Unlike an existing path, a newly created one is returned byte for byte, with its "./", doubled
// or trailing slashes intact.
TEST_F(ConfigContentDir, MissingDirectoryIsCreatedAndKeptAsTyped) {
    const std::string cases[] = {
        "content",
        "./new/deeper/still",
        "trailing/slash/",
        "doubled//slashes",
        (root() / "absolute" / "dir").string(),
        "caf\xe9",  // bytes, not UTF-8
    };
    for (const std::string& typed : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(resolve_content_dir(typed), typed);
        // For the absolute row, joining with root() discards the left side, so the typed path
        // itself is checked.
        EXPECT_TRUE(fs::is_directory(root() / typed));
    }
}

TEST_F(ConfigContentDir, CreatedDirectoriesGetMode0777LessTheUmask) {
    // The second row is 0777 & ~027 = 0750.
    const std::pair<mode_t, mode_t> cases[] = {{0, 0777}, {027, 0750}};
    for (const auto& [mask, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        // The mask is written in decimal, giving "mask0/q" and "mask23/q". Separate names make
        // each row create both levels afresh under its own umask.
        const std::string typed = "mask" + std::to_string(mask) + "/q";
        // The umask belongs to the whole process, so it is put back right after the call, before
        // any assertion can leave the test.
        const mode_t saved = ::umask(mask);
        resolve_content_dir(typed);
        ::umask(saved);
        // Both the missing parent and the directory itself.
        for (const fs::path& created : {fs::path(typed).parent_path(), fs::path(typed)}) {
            struct stat st {};
            ASSERT_EQ(::stat((root() / created).c_str(), &st), 0) << created;
            // 07777 strips the file type but keeps the set-id and sticky bits, so a stray one of
            // those would fail too.
            EXPECT_EQ(st.st_mode & 07777, expected) << created;
        }
    }
}

// Failure is not signalled by the return value: the caller gets the typed text back, just as after
// a successful creation.
TEST_F(ConfigContentDir, UncreatablePathIsReturnedAsTyped) {
    std::ofstream(root() / "plain") << "x";
    fs::create_symlink(root() / "nowhere", root() / "dangling");
    const std::string cases[] = {
        "plain/sub",  // a parent that is a file
        "dangling",   // realpath fails, mkdir finds the link in the way
        "",           // nothing to create at all
    };
    for (const std::string& typed : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(resolve_content_dir(typed), typed);
    }
    EXPECT_FALSE(fs::exists(root() / "nowhere")) << "the link target is not created";
    EXPECT_TRUE(fs::is_regular_file(root() / "plain"));
}

}  // namespace
}  // namespace orvi::app
