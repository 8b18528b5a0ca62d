// Tree operations on trees deeper than any path can name: removal takes a
// bounded stack and a bounded number of descriptors whatever the depth, and
// a copy stops, with the member it could not reach reported, where the
// source's paths grow too long.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/root_fs.hpp"
#include "support/deep_tree.hpp"
#include "support/immutable.hpp"
#include "support/temp_dir.hpp"

namespace orvi::content {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Descriptors open in this process.
int open_descriptor_count() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class DeepTreeTest : public ::testing::Test {
protected:
    // Whatever a test leaves, however deep.
    void TearDown() override {
        for (const auto& e : fs::directory_iterator(root()))
            if (e.is_directory() && !e.is_symlink()) test::remove_deep_tree(e.path());
    }

    fs::path root() const { return tmp_.path(); }

    test::TempDir tmp_;
    RootFs rootfs_{tmp_.path().string()};
};

TEST_F(DeepTreeTest, RemoveTreeOfThirtyThousandLevels) {
    test::make_deep_tree(root(), "deep", 30'000);
    TreeFailures failures;
    WalkPlace place;
    EXPECT_EQ(rootfs_.remove_tree("/deep", failures, place), 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(root() / "deep"));
}

// Far fewer descriptors than levels: the removal must not need one per level.
TEST_F(DeepTreeTest, RemoveTreeKeepsFewDescriptorsOpen) {
    constexpr int kLevels = 2'000;
    constexpr int kSpare = 40;  // the window of open directories and a few more
    test::make_deep_tree(root(), "deep", kLevels);
    EXPECT_EXIT(
        {
            // New descriptors take the lowest free numbers, so this leaves
            // kSpare of them (or a few more, where numbers above are in use).
            const rlim_t limit = rlim_t(open_descriptor_count()) + kSpare;
            struct rlimit lim;
            ::getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = limit;
            if (::setrlimit(RLIMIT_NOFILE, &lim) != 0) std::_Exit(2);
            TreeFailures failures;
            WalkPlace place;
            const int err = rootfs_.remove_tree("/deep", failures, place);
            for (const TreeFailure& f : failures.listed())
                std::fprintf(stderr, "failed %zu levels down: %s\n", (f.path.size() - 5) / 2,
                             std::strerror(f.error));
            std::_Exit(err == 0 && failures.empty() && !fs::exists(root() / "deep") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A member that stays far below the open directories' window: it alone is
// reported, by its full path; its ancestors stay unreported, and everything
// else, above and below, goes.
TEST_F(DeepTreeTest, RemoveTreeReportsAMemberThatStaysDeepDown) {
    constexpr int kLevels = 100;
    test::make_deep_tree(root(), "deep", kLevels);
    fs::path middle = root() / "deep";
    std::string middle_path = "/deep";
    for (int i = 0; i < kLevels / 2; ++i) {
        middle /= "d";
        middle_path += "/d";
        if (i == 10) std::ofstream(middle / "loose") << "x";
    }
    if (!test::set_immutable(middle / "m", true)) GTEST_SKIP() << "no immutable attribute here";

    TreeFailures failures;
    WalkPlace place;
    const int err = rootfs_.remove_tree("/deep", failures, place);
    test::set_immutable(middle / "m", false);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(failures.count(), 1u);
    EXPECT_EQ(failures.listed()[0].path, middle_path + "/m");
    EXPECT_FALSE(failures.listed()[0].collection);
    EXPECT_EQ(failures.listed()[0].error, EPERM);
    EXPECT_EQ(read_file(middle / "m"), "middle");
    EXPECT_FALSE(fs::exists(middle / "d"));
    EXPECT_FALSE(fs::exists(root() / "deep" / "d" / "d" / "d" / "d" / "d" / "d" / "d" / "d" / "d" /
                            "d" / "d" / "loose"));
}

TEST_F(DeepTreeTest, CopyTreeReportsWhereTheSourceCanNoLongerBeNamed) {
    constexpr int kLevels = 3'000;
    test::make_deep_tree(root(), "deep", kLevels);
    TreeFailures failures;
    WalkPlace place;
    ASSERT_EQ(rootfs_.copy_tree("/deep", "/c", true, false, failures, place), 0);

    // "deep" and k times "/d" reach PATH_MAX (the terminating NUL counted)
    // at the level k below: that directory is the one not copied.
    const std::size_t unreachable = (PATH_MAX - 4 + 1) / 2;
    std::string expected = "/c";
    for (std::size_t i = 0; i < unreachable; ++i) expected += "/d";
    ASSERT_EQ(failures.count(), 1u);
    EXPECT_EQ(failures.listed()[0].path, expected);
    EXPECT_TRUE(failures.listed()[0].collection);
    EXPECT_EQ(failures.listed()[0].error, ENAMETOOLONG);

    // Everything above it was copied, the middle file among it.
    fs::path middle = root() / "c";
    for (int i = 0; i < kLevels / 2; ++i) middle /= "d";
    EXPECT_EQ(read_file(middle / "m"), "middle");
}

}  // namespace
}  // namespace orvi::content
