/*
 * Checks that make_directories creates a whole chain of directories inside a temporary tree,
 * accepts what already exists, and otherwise returns an errno and names the directory that stopped
 * it.
 */
#include "app/host_directories.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "support/file_io.hpp"
#include "support/temp_dir.hpp"

namespace orvi::app {
namespace {

namespace fs = std::filesystem;

TEST(MakeDirectories, MakesEveryMissingDirectoryOrNamesTheOneThatFailed) {
    test::TempDir dir;
    const std::string base = dir.path().string();
    test::write_file(dir.path() / "file", "x");
    struct Case {
        std::string path;
        int error;
        std::string failed;  // expected when error is not 0
        std::string made;    // a directory that must exist afterwards
    };
    // Rows share one tree and run in order: the second repeats the first to find everything in
    // place. In the last, "file" is a regular file, so creation stops at file/x and never reaches
    // y.
    const Case cases[] = {
        {base + "/a/b/c", 0, "", base + "/a/b/c"},
        {base + "/a/b/c", 0, "", base + "/a/b/c"},  // all there already
        {base + "//d///e/", 0, "", base + "/d/e"},
        {base + "/file/x/y", ENOTDIR, base + "/file/x", base},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string failed;
        EXPECT_EQ(make_directories(c.path, failed), c.error);
        if (c.error) {
            EXPECT_EQ(failed, c.failed);
        }
        EXPECT_TRUE(fs::is_directory(c.made));
    }
}

}  // namespace
}  // namespace orvi::app
