// Opening a file to send it, on the pool and from the kernel's caches alone:
// the quick open either gives what the pool would have given or says EAGAIN,
// never a different answer and never a wait.
#include "content/readable_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

#include "support/file_io.hpp"
#include "support/page_cache.hpp"
#include "support/temp_dir.hpp"

namespace orvi::content {
namespace {

namespace fs = std::filesystem;
using test::write_file;

constexpr std::uint64_t kLimit = 64 * 1024;

// Access time after the last change, as it is once a file has been read:
// reading it again leaves the access time alone under relatime.
void mark_read_recently(const fs::path& p) {
    const std::time_t now = std::time(nullptr);
    const timespec times[2] = {{now + 60, 0}, {now - 60, 0}};  // atime, mtime
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class ReadableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(root_.path() / "small.txt", "hello, cache\n");
        write_file(root_.path() / "big.bin", std::string(kLimit + 1, 'b'));
        fs::create_directory(root_.path() / "dir");
        ASSERT_EQ(::mkfifo((root_.path() / "fifo").c_str(), 0600), 0);
        fs::create_symlink("/etc/hostname", root_.path() / "out");
        for (const char* name : {"small.txt", "big.bin"}) mark_read_recently(root_.path() / name);
        // One read on the pool learns the mount's access-time rule.
        ASSERT_TRUE(open_readable(fs_, "/small.txt", kLimit, Wait::allowed).contents);
    }
    void TearDown() override { force_cache_misses(false); }

    test::TempDir root_{"orvi-readable"};
    RootFs fs_{root_.path().string()};
};

TEST_F(ReadableFileTest, QuickOpenAnswersAsThePoolDoes) {
    struct Case {
        const char* path;
        std::optional<std::uint64_t> limit;
        mode_t type;
        bool fd;  // a descriptor left for sending
        const char* contents;
    };
    const Case cases[] = {
        {"/small.txt", kLimit, S_IFREG, false, "hello, cache\n"},
        {"/small.txt", std::nullopt, S_IFREG, true, nullptr},  // HEAD: nothing read
        {"/big.bin", kLimit, S_IFREG, true, nullptr},          // too large to read at once
        {"/dir", kLimit, S_IFDIR, false, nullptr},             // status only
        {"/fifo", kLimit, S_IFIFO, false, nullptr},            // never opened
    };
    for (const Case& c : cases) {
        for (Wait wait : {Wait::never, Wait::allowed}) {
            SCOPED_TRACE(std::string(c.path) + (wait == Wait::never ? " quick" : " pool"));
            ReadableFile f = open_readable(fs_, c.path, c.limit, wait);
            ASSERT_EQ(f.error, 0);
            EXPECT_EQ(f.st.st_mode & S_IFMT, c.type);
            EXPECT_EQ(bool(f.fd), c.fd);
            ASSERT_EQ(f.contents.has_value(), c.contents != nullptr);
            if (c.contents) {
                EXPECT_EQ(*f.contents, c.contents);
            }
        }
    }
}

TEST_F(ReadableFileTest, QuickOpenGivesUpWhereTheCachesCannotAnswer) {
    // Pages not in the page cache: the descriptor stays open for the pool.
    // The read that finds them missing starts reading them ahead without
    // waiting, and a fast disk can finish that before the call returns: then
    // the quick open has the whole file, as the pool would.
    const std::string big(kLimit + 1, 'b');
    ASSERT_TRUE(test::evict_pages(root_.path() / "big.bin"));
    ReadableFile cold = open_readable(fs_, "/big.bin", 2 * kLimit, Wait::never);
    if (cold.error == EAGAIN) {
        EXPECT_FALSE(cold.contents);
        EXPECT_TRUE(cold.fd);
    } else {
        ASSERT_EQ(cold.error, 0);
        ASSERT_TRUE(cold.contents);
        EXPECT_EQ(*cold.contents, big);
    }
    ReadableFile warm = open_readable(fs_, "/big.bin", 2 * kLimit, Wait::allowed);
    ASSERT_TRUE(warm.contents);
    EXPECT_EQ(*warm.contents, big);

    // A file not read since it was written: the read would write its access
    // time, which may wait for the journal.
    write_file(root_.path() / "fresh.txt", "new");
    EXPECT_EQ(open_readable(fs_, "/fresh.txt", kLimit, Wait::never).error, EAGAIN);

    // A lookup the dentry cache cannot answer.
    force_cache_misses(true);
    ReadableFile missed = open_readable(fs_, "/small.txt", kLimit, Wait::never);
    EXPECT_EQ(missed.error, EAGAIN);
    EXPECT_FALSE(missed.fd);
    EXPECT_EQ(open_readable(fs_, "/small.txt", kLimit, Wait::allowed).error, 0);
}

// Failures: the pool's answer, or EAGAIN from the quick open (a name never
// looked up has no negative entry in the cache yet).
TEST_F(ReadableFileTest, FailuresAreThePoolsOrEagain) {
    const std::pair<const char*, int> cases[] = {
        {"/out", EXDEV}, {"/missing", ENOENT}, {"/small.txt/x", ENOTDIR}};
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(open_readable(fs_, path, kLimit, Wait::allowed).error, error);
        const int quick = open_readable(fs_, path, kLimit, Wait::never).error;
        EXPECT_TRUE(quick == error || quick == EAGAIN) << quick;
    }
}

}  // namespace
}  // namespace orvi::content
