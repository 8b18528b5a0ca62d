// The confined file system: nothing outside the root is reachable by any
// path or link, links inside are followed, and the tree operations neither
// follow links out nor leave partial results behind.
#include "content/root_fs.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvi::content {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next call looks at it. The parent directory must exist already, and an existing file is
// truncated first.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests for
// absence use fs::exists instead.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Uses lstat, so a link given here is not followed. The mask drops the file type and keeps the
// permission, set-id and sticky bits, which lets the result be compared with a plain octal mode.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Directory order is unspecified, so the names are sorted to compare with a literal list. Hidden
// names are included, which is how a leftover temporary would show up.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Every path beneath dir (links not followed), to spot leftover temporaries.
std::vector<std::string> tree_of(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out.push_back(fs::relative(e.path(), dir));
    std::sort(out.begin(), out.end());
    return out;
}

// <tmp>/root is the content root, <tmp>/outside holds what must stay out of
// reach:
//   root/file           "inside"
//   root/a/             directory, a/up -> ../file
//   root/in -> a        link inside
//   root/out -> ../outside
//   root/abs -> <tmp>/outside (absolute)
//   root/dangling -> nowhere
//   outside/secret      "secret"
class RootFsTest : public ::testing::Test {
protected:
    // Directories come first because write_file does not create parents. A relative link target is
    // resolved from the directory holding the link, so a/up with "../file" leads to root/file.
    void SetUp() override {
        fs::create_directories(root() / "a");
        fs::create_directories(outside());
        write_file(root() / "file", "inside");
        write_file(outside() / "secret", "secret");
        fs::create_symlink("../file", root() / "a" / "up");
        fs::create_symlink("a", root() / "in");
        fs::create_symlink("../outside", root() / "out");
        fs::create_symlink(outside(), root() / "abs");
        fs::create_symlink("nowhere", root() / "dangling");
    }

    fs::path root() const { return tmp_.path() / "root"; }
    // A sibling of the root within the same temporary directory: "../outside" from the root really
    // exists, so a refusal cannot be mistaken for a missing target.
    fs::path outside() const { return tmp_.path() / "outside"; }

    // Must be declared before rootfs_, whose initializer reads its path. Members are built before
    // SetUp runs, so rootfs_ is constructed while its root directory does not exist yet and has to
    // find it at the first call.
    test::TempDir tmp_;
    RootFs rootfs_{(tmp_.path() / "root").string()};
};

// Both opening and stat must answer EXDEV, also for the bare links. The error code matters:
// "/a/../../outside/secret" shortened as text would become "/outside/secret", which is not in the
// root and would give ENOENT instead.
TEST_F(RootFsTest, NoPathLeadsOutOfTheRoot) {
    const char* escapes[] = {
        "/out/secret",
        "/abs/secret",
        "/out",
        "/abs",
        "/a/../../outside/secret",  // ".." past the root, not normalised away
        "../outside/secret",
    };
    for (const char* rel : escapes) {
        SCOPED_TRACE(rel);
        // A fresh descriptor for each path, so the check below shows that this failed open left
        // nothing in it.
        Fd fd;
        EXPECT_EQ(rootfs_.open(rel, O_RDONLY, 0, fd), EXDEV);
        EXPECT_FALSE(fd);
        struct stat st;
        EXPECT_EQ(rootfs_.stat(rel, st), EXDEV);
    }
    // The *at calls work on the last component, so a ".." there must not
    // reach the directory above.
    for (const char* rel : {"/..", "/a/..", "/a/."}) {
        SCOPED_TRACE(rel);
        struct stat st;
        // The answer is EINVAL even for "/a/..", which would lead no further than the root itself:
        // the last component is refused for its form, not for where it leads.
        EXPECT_EQ(rootfs_.lstat(rel, st), EINVAL);
        EXPECT_EQ(rootfs_.mkdir(rel, 0700), EINVAL);
        EXPECT_EQ(rootfs_.rmdir(rel), EINVAL);
    }
}

// Here the last component is harmless and its parent leads outside. Rename and copy are tried with
// the outside path on either end, since both ends have to be confined.
TEST_F(RootFsTest, WritesThroughAnEscapingParentAreRefused) {
    EXPECT_EQ(rootfs_.mkdir("/out/made", 0700), EXDEV);
    EXPECT_EQ(rootfs_.unlink("/out/secret"), EXDEV);
    EXPECT_EQ(rootfs_.unlink("/abs/secret"), EXDEV);
    EXPECT_EQ(rootfs_.rename("/file", "/out/file", true), EXDEV);
    EXPECT_EQ(rootfs_.rename("/out/secret", "/stolen", true), EXDEV);
    EXPECT_EQ(rootfs_.copy_file("/out/secret", "/copied", true), EXDEV);
    EXPECT_EQ(rootfs_.copy_file("/file", "/abs/planted", true), EXDEV);
    // One listing covers both directions: nothing was made, moved or copied into the directory,
    // and neither unlink nor rename took the secret away.
    EXPECT_EQ(names_in(outside()), std::vector<std::string>{"secret"});
    EXPECT_FALSE(fs::exists(root() / "stolen"));
    EXPECT_FALSE(fs::exists(root() / "copied"));
}

TEST_F(RootFsTest, LinksInsideAreFollowedAndLinksThemselvesSeenByLstat) {
    struct stat st;
    ASSERT_EQ(rootfs_.stat("/in", st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Two links in one path: "in" leads to a, and a/up leads to ../file, so the result is
    // root/file with the 6 bytes of "inside".
    ASSERT_EQ(rootfs_.stat("/in/up", st), 0);  // up leads back to /file via ".."
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 6);

    // The same path gives EXDEV from stat. lstat stops at the link, which itself lies inside the
    // root.
    ASSERT_EQ(rootfs_.lstat("/out", st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(rootfs_.lstat("/", st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The target would lie inside the root but does not exist, so this is ENOENT and not EXDEV.
    EXPECT_EQ(rootfs_.stat("/dangling", st), ENOENT);
}

TEST_F(RootFsTest, ListIsSortedByByteAndShowsOnlyResourcesInside) {
    write_file(root() / "B", "");
    write_file(root() / "_", "");
    write_file(root() / "\xc3\xa9", "");  // sorts after every ASCII name
    std::vector<DirEntry> entries;
    ASSERT_EQ(rootfs_.list("/", entries), 0);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // By byte value "B" is 0x42, "_" 0x5f, "a" 0x61 and the last name starts with 0xc3. The links
    // out, abs and dangling are left out without making the call fail.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "_", "a", "file", "in", "\xc3\xa9"}));
    // "in" is described by what it leads to.
    EXPECT_TRUE(S_ISDIR(entries[4].st.st_mode));

    // The vector still holds the six entries from above, so a size of 1 also shows that list
    // replaces its contents instead of appending. The trailing slash is accepted.
    ASSERT_EQ(rootfs_.list("/in/", entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "up");
    EXPECT_TRUE(S_ISREG(entries[0].st.st_mode));

    EXPECT_EQ(rootfs_.list("/out", entries), EXDEV);
    EXPECT_EQ(rootfs_.list("/file", entries), ENOTDIR);
}

TEST_F(RootFsTest, MkdirKeepsTheModeAsked) {
    // With the mask cleared, the mode found on disk is the one mkdir passed on. A mask of 077
    // would turn even 0777 into 0700 and hide a mistake. The result is kept in a variable so that
    // the mask is restored before an assertion can leave the test.
    const mode_t old = ::umask(0);
    const int err = rootfs_.mkdir("/made", 0700);
    ::umask(old);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(mode_of(root() / "made"), 0700u);
    EXPECT_EQ(rootfs_.mkdir("/made", 0700), EEXIST);
    EXPECT_EQ(rootfs_.mkdir("/", 0700), EEXIST);
    EXPECT_EQ(rootfs_.mkdir("/none/made", 0700), ENOENT);
    EXPECT_EQ(rootfs_.mkdir("/file/made", 0700), ENOTDIR);
}

// The last argument decides whether an existing target may be replaced. A refused rename must
// leave both files as they were, hence the two reads before the second attempt.
TEST_F(RootFsTest, RenameWithoutReplaceKeepsTheTarget) {
    write_file(root() / "other", "other");
    EXPECT_EQ(rootfs_.rename("/other", "/file", false), EEXIST);
    EXPECT_EQ(read_file(root() / "file"), "inside");
    EXPECT_EQ(read_file(root() / "other"), "other");
    EXPECT_EQ(rootfs_.rename("/other", "/file", true), 0);
    EXPECT_EQ(read_file(root() / "file"), "other");
    EXPECT_FALSE(fs::exists(root() / "other"));
}

TEST_F(RootFsTest, CopyFileKeepsContentsAndPermissionBits) {
    // Larger than the read/write fallback's buffer, so either path loops.
    std::string big(300 * 1024 + 7, '\0');
    // The letters repeat every 26 bytes, which divides no power of two, so a block of such a size
    // written at the wrong offset changes the text. The 7 extra bytes make the last block a
    // partial one.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    write_file(root() / "big", big);
    ::chmod((root() / "big").c_str(), 0751);
    ASSERT_EQ(rootfs_.copy_file("/big", "/a/big", false), 0);
    EXPECT_EQ(read_file(root() / "a" / "big"), big);
    // Execute bits are not given to a newly created file by default, so finding 0751 shows that
    // the source's bits were carried over.
    EXPECT_EQ(mode_of(root() / "a" / "big"), 0751u);

    // Replacing goes by rename, so the old name gets the new contents.
    ASSERT_EQ(rootfs_.copy_file("/file", "/a/big", true), 0);
    // The new contents are 6 bytes against 307207 before. Writing over the old file without
    // truncating it would leave a long tail here.
    EXPECT_EQ(read_file(root() / "a" / "big"), "inside");
    EXPECT_EQ(names_in(root() / "a"), (std::vector<std::string>{"big", "up"}));
}

// The copy is written under a hidden name derived from the target's, which
// must stay within NAME_MAX however long that is.
TEST_F(RootFsTest, CopyToTheLongestNameLeavesOnlyThatName) {
    // A directory of its own, so the listing at the end contains the copy and whatever else the
    // call might have left.
    fs::create_directory(root() / "d");
    const std::string leaf(NAME_MAX, 'n');
    ASSERT_EQ(rootfs_.copy_file("/file", "/d/" + leaf, false), 0);
    EXPECT_EQ(read_file(root() / "d" / leaf), "inside");
    EXPECT_EQ(names_in(root() / "d"), std::vector<std::string>{leaf});
}

TEST_F(RootFsTest, FailedCopyLeavesNothingBehind) {
    fs::create_directory(root() / "d");
    // Opening a fifo for reading normally waits for a writer, and there is none here, so a
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((root() / "fifo").c_str(), 0600), 0);
    write_file(root() / "d" / "kept", "kept");
    struct Case {
        const char* from;
        const char* to;
        bool replace;
        int error;
    };
    const Case cases[] = {
        {"/file", "/d/kept", false, EEXIST},
        {"/file", "/d", true, EISDIR},      // a directory is never replaced
        {"/fifo", "/d/fifo", true, EPERM},  // and must not block on open
        {"/a", "/d/a", true, EISDIR},
        {"/missing", "/d/missing", true, ENOENT},
    };
    // Taken after the setup and compared after each case, so a leftover is reported with the case
    // that caused it. The snapshot holds names only, which is why the contents of "kept" are read
    // separately.
    const std::vector<std::string> before = tree_of(root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + std::string(" -> ") + c.to);
        EXPECT_EQ(rootfs_.copy_file(c.from, c.to, c.replace), c.error);
        EXPECT_EQ(tree_of(root()), before);
        EXPECT_EQ(read_file(root() / "d" / "kept"), "kept");
    }
}

// Both links lead to directories with something in them. If removal descended through them,
// outside/secret and a/up would be gone, and those are checked afterwards.
TEST_F(RootFsTest, RemoveTreeRemovesLinksNotWhatTheyLeadTo) {
    fs::create_directories(root() / "t" / "sub");
    write_file(root() / "t" / "sub" / "f", "x");
    fs::create_symlink(outside(), root() / "t" / "sub" / "to_outside");
    fs::create_symlink("../../a", root() / "t" / "sub" / "to_a");
    TreeFailures failures;
    WalkPlace place;
    EXPECT_EQ(rootfs_.remove_tree("/t", failures, place), 0);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(fs::exists(root() / "t"));
    EXPECT_EQ(read_file(outside() / "secret"), "secret");
    EXPECT_TRUE(fs::is_symlink(root() / "a" / "up"));
    EXPECT_EQ(read_file(root() / "file"), "inside");

    // A link given as the tree itself is removed as a link too.
    EXPECT_EQ(rootfs_.remove_tree("/out", failures, place), 0);
    EXPECT_TRUE(fs::exists(outside() / "secret"));
    // The link went with the previous call, so the name is now missing. An error about the tree's
    // own path is returned directly and adds nothing to failures, as the last check confirms.
    EXPECT_EQ(rootfs_.remove_tree("/out", failures, place), ENOENT);
    EXPECT_EQ(rootfs_.remove_tree("/abs/secret", failures, place), EXDEV);
    EXPECT_TRUE(failures.empty());
}

// Deleting a file needs write permission on its directory, so mode 0500 on "locked" keeps f in
// place. The directories "locked" and "t" then stay because they are not empty, and are not
// reported themselves.
TEST_F(RootFsTest, RemoveTreeReportsTheDeepestMemberThatStays) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    fs::create_directories(root() / "t" / "locked");
    write_file(root() / "t" / "locked" / "f", "x");
    write_file(root() / "t" / "loose", "x");
    ::chmod((root() / "t" / "locked").c_str(), 0500);
    TreeFailures failures;
    WalkPlace place;
    // The result is 0 although part of the tree remains: a caller has to look at failures as well
    // to know whether everything went. The permissions are restored before the assertions so that
    // the temporary directory can be cleaned up.
    EXPECT_EQ(rootfs_.remove_tree("/t", failures, place), 0);
    ::chmod((root() / "t" / "locked").c_str(), 0700);
    ASSERT_EQ(failures.count(), 1u);
    EXPECT_EQ(failures.listed()[0].path, "/t/locked/f");
    EXPECT_FALSE(failures.listed()[0].collection);
    EXPECT_EQ(failures.listed()[0].error, EACCES);
    // Removal goes on past a member that fails, so its deletable sibling is gone.
    EXPECT_FALSE(fs::exists(root() / "t" / "loose"));
    EXPECT_TRUE(fs::exists(root() / "t" / "locked" / "f"));
}

// "linked" arrives as a regular file with the contents of its target. "loop" leads back to the
// directory being copied and would recurse without end, so it is reported with ELOOP while the
// rest is still copied.
TEST_F(RootFsTest, CopyTreeFollowsLinksInsideAndStopsAtLoops) {
    fs::create_directories(root() / "src" / "sub");
    write_file(root() / "src" / "sub" / "f", "f");
    fs::create_symlink("../file", root() / "src" / "linked");
    fs::create_symlink(".", root() / "src" / "loop");
    fs::create_symlink("../../outside", root() / "src" / "sub" / "away");
    ::chmod((root() / "src" / "sub").c_str(), 0755);

    // Without a mask, the 0700 found below must come from copy_tree itself. The source's "sub" was
    // set to 0755 so that inherited bits would be noticed.
    const mode_t old = ::umask(0);
    TreeFailures failures;
    WalkPlace place;
    const int err = rootfs_.copy_tree("/src", "/dst", true, false, failures, place);
    ::umask(old);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(failures.count(), 1u);
    // Failures are named by their place in the destination, not in the source.
    EXPECT_EQ(failures.listed()[0].path, "/dst/loop");
    EXPECT_TRUE(failures.listed()[0].collection);
    EXPECT_EQ(failures.listed()[0].error, ELOOP);

    EXPECT_EQ(read_file(root() / "dst" / "sub" / "f"), "f");
    EXPECT_EQ(read_file(root() / "dst" / "linked"), "inside");
    EXPECT_FALSE(fs::is_symlink(root() / "dst" / "linked"));
    // "away" is absent from the copy and, with the count above at 1, was not reported as a failure
    // either.
    EXPECT_EQ(names_in(root() / "dst" / "sub"), std::vector<std::string>{"f"});
    EXPECT_EQ(mode_of(root() / "dst"), 0700u);
    EXPECT_EQ(mode_of(root() / "dst" / "sub"), 0700u);  // new collections, not the source's bits
}

TEST_F(RootFsTest, CopyTreeWithoutRecursionMakesAnEmptyCollection) {
    TreeFailures failures;
    WalkPlace place;
    // With the third argument false the directory is made and its member "up" is not copied.
    // Repeating the call finds the target present and gives EEXIST.
    ASSERT_EQ(rootfs_.copy_tree("/a", "/b", false, false, failures, place), 0);
    EXPECT_TRUE(fs::is_directory(root() / "b"));
    EXPECT_TRUE(fs::is_empty(root() / "b"));
    EXPECT_EQ(rootfs_.copy_tree("/a", "/b", false, false, failures, place), EEXIST);
    EXPECT_EQ(rootfs_.copy_tree("/out", "/c", true, false, failures, place), EXDEV);
    EXPECT_TRUE(failures.empty());
}

TEST(RootFsMissingRoot, RootCreatedLaterIsPickedUp) {
    test::TempDir tmp;
    const fs::path root = tmp.path() / "later";
    // Construction succeeds although the directory is missing; the absence is reported by the
    // calls. The same object is used after the directory appears, with no need to build it again.
    RootFs rootfs(root.string());
    struct stat st;
    EXPECT_EQ(rootfs.stat("/", st), kRootMissing);
    fs::create_directory(root);
    write_file(root / "f", "x");
    EXPECT_EQ(rootfs.stat("/f", st), 0);
}

// The way deploy tools swap a directory: the root's path is followed, the
// old directory never written again; while nothing is there, every call
// says so.
TEST(RootFsMissingRoot, RootFollowsItsPath) {
    test::TempDir tmp;
    const fs::path root = tmp.path() / "content";
    fs::create_directory(root);
    write_file(root / "f", "old tree");
    RootFs rootfs(root.string());
    Fd fd;
    // Makes the object use the old directory before the swap, so anything it keeps about the root
    // is out of date from here on.
    ASSERT_EQ(rootfs.open_cached("/f", O_RDONLY, fd), 0);

    fs::rename(root, tmp.path() / "content.old");
    fs::create_directory(root);
    // An open directory descriptor follows the directory through a rename, so a call relative to a
    // stale one would create content.old/made. Both places are checked.
    EXPECT_EQ(rootfs.mkdir("/made", 0700), 0);
    EXPECT_TRUE(fs::is_directory(root / "made"));
    EXPECT_FALSE(fs::exists(tmp.path() / "content.old" / "made"));
    struct stat st;
    // The new root exists but is empty, so the file is missing, not the root.
    EXPECT_EQ(rootfs.stat("/f", st), ENOENT);

    fs::remove_all(root);
    EXPECT_EQ(rootfs.stat("/", st), kRootMissing);
    EXPECT_EQ(rootfs.mkdir("/made", 0700), kRootMissing);
    std::vector<DirEntry> entries;
    EXPECT_EQ(rootfs.list("/", entries), kRootMissing);

    // The root may also come back after being absent. Reading and writing both work again, and the
    // copied text shows that it is the old tree.
    fs::rename(tmp.path() / "content.old", root);
    EXPECT_EQ(rootfs.stat("/f", st), 0);
    EXPECT_EQ(rootfs.copy_file("/f", "/g", false), 0);
    EXPECT_EQ(read_file(root / "g"), "old tree");
}

}  // namespace
}  // namespace orvi::content
