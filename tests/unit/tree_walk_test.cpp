// The bounded walk behind finding by name and counting a folder's members:
// where each bound stops it, and what it reports.
#include "content/tree_walk.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_io.hpp"
#include "support/temp_dir.hpp"

namespace orvi::content {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The outcome of one walk: the return value of walk_tree (0 or an errno value such as ENOENT), the
// way the walk ended, and the paths in the order they were visited.
struct Walked {
    int error = 0;
    WalkEnd end = WalkEnd::complete;
    std::vector<std::string> paths;
};

// Runs walk_tree with its third argument true, unlike the link test below, and collects the
// visited paths. A stop_after of 0 means that the visitor itself never stops the walk.
Walked walk(const RootFs& fs, std::string_view dir, WalkBounds bounds, std::size_t stop_after = 0) {
    Walked out;
    out.error = walk_tree(
        fs, dir, true, bounds,
        [&](const WalkMember& m) {
            // Tested before the path is stored, so the member that triggers the stop is left out:
            // with stop_after 3 the fourth call stops and three paths remain.
            if (stop_after && out.paths.size() == stop_after) return Visit::stop;
            // m.dir counts from the root, not from the starting folder, so a walk of "a" yields
            // "a/b". For members of the root it is empty, and no slash may be added.
            out.paths.push_back((m.dir.empty() ? "" : std::string(m.dir) + "/") +
                                std::string(m.name));
            return Visit::descend;
        },
        out.end);
    return out;
}

// Each test gets a fresh tree of five members: the folders a and a/b, and the files a/b/c, a/x and
// z. The expected lists and the bounds of 4 and 5 rest on that count.
class TreeWalk : public ::testing::Test {
protected:
    TreeWalk() : fs_(dir_.path().string()) {
        fs::create_directories(dir_.path() / "a" / "b");
        test::write_file(dir_.path() / "a" / "b" / "c", "");
        test::write_file(dir_.path() / "a" / "x", "");
        test::write_file(dir_.path() / "z", "");
    }
    // Declared before fs_, because members are initialized in this order and fs_ needs the path of
    // an existing folder.
    test::TempDir dir_{"orvi-tree-walk"};
    RootFs fs_;
};

// The expected order is level by level, sorted by name within a folder: a and z come first, then
// a/b and a/x, then a/b/c. A cut walk therefore keeps a predictable beginning of the full list,
// and reaching a bound still returns 0.
TEST_F(TreeWalk, EachBoundEndsTheWalkAndSaysSo) {
    const struct {
        const char* name;
        // The member limit, then the time limit. A limit of 0s ends the walk before the first
        // member is reported.
        WalkBounds bounds;
        std::size_t stop_after;
        WalkEnd end;
        std::vector<std::string> paths;
    } cases[] = {
        {"all", {100, 10s}, 0, WalkEnd::complete, {"a", "z", "a/b", "a/x", "a/b/c"}},
        // Exactly as many members as allowed is no cut.
        {"members_exact", {5, 10s}, 0, WalkEnd::complete, {"a", "z", "a/b", "a/x", "a/b/c"}},
        {"members", {4, 10s}, 0, WalkEnd::members, {"a", "z", "a/b", "a/x"}},
        {"members_in_first_folder", {1, 10s}, 0, WalkEnd::members, {"a"}},
        {"time", {100, 0s}, 0, WalkEnd::time, {}},
        {"visitor", {100, 10s}, 3, WalkEnd::stopped, {"a", "z", "a/b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = walk(fs_, "", c.bounds, c.stop_after);
        EXPECT_EQ(w.error, 0);
        EXPECT_EQ(w.end, c.end);
        EXPECT_EQ(w.paths, c.paths);
    }
}

TEST_F(TreeWalk, StartsBeneathTheFolderNamed) {
    EXPECT_EQ(walk(fs_, "a", {100, 10s}).paths, (std::vector<std::string>{"a/b", "a/x", "a/b/c"}));
    EXPECT_EQ(walk(fs_, "z", {100, 10s}).error, ENOTDIR);
    EXPECT_EQ(walk(fs_, "missing", {100, 10s}).error, ENOENT);
}

// The link is reported under its own name, yet b, x and c appear just once, reached through the
// real folder a.
TEST_F(TreeWalk, WithoutFollowingALinkIsAMemberOnly) {
    fs::create_symlink("a", dir_.path() / "to-a");
    std::vector<std::string> seen;
    WalkEnd end;
    ASSERT_EQ(walk_tree(
                  fs_, "", false, {100, 10s},
                  [&](const WalkMember& m) {
                      seen.emplace_back(m.name);
                      return Visit::descend;
                  },
                  end),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "to-a", "z", "b", "x", "c"}));
}

}  // namespace
}  // namespace orvi::content
