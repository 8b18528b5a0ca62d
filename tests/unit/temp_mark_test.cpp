// The server's temporary files: known by their name and their mark, never
// listed, and swept at start-up only when the server that wrote them is
// gone. A user's file that merely looks like one stays, and stays listed.
#include "content/temp_mark.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "content/hidden_file.hpp"
#include "content/root_fs.hpp"
#include "content/stray_sweep.hpp"
#include "content/upload_file.hpp"
#include "support/file_io.hpp"
#include "support/temp_dir.hpp"

namespace orvi::content {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::write_file;

TEST(TempMark, NamesOfTheTemporaryForm) {
    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {".notes.md.upload-a1B2c3", true},
        {"..upload-abcdef", true},
        {".a.upload-abcde", false},   // five characters
        {".a.upload-abc-ef", false},  // not a letter or digit
        {"a.upload-abcdef", false},   // not hidden
        {".a.uploadXabcdef", false},
        {".a.upload-abcdefg", false},  // seven characters
        {"notes.md", false},
    };
    for (const auto& c : cases) EXPECT_EQ(looks_temporary(c.name), c.temporary) << c.name;
}

// "<pid>:<start time>" of a running process.
std::string mark_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return std::to_string(pid) + ":" + field;
}

void set_mark(const fs::path& p, const std::string& mark) {
    ASSERT_EQ(::setxattr(p.c_str(), kTempAttribute, mark.data(), mark.size(), 0), 0) << p;
}

class Strays : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(root() / "notes.md", "the user's");
        // A user's file of the same form, without the mark.
        write_file(root() / ".notes.md.upload-user01", "also the user's");
        // Of a server that died: a pid that cannot be, and pid 1 with a
        // start time it does not have.
        write_file(root() / ".notes.md.upload-dead01", "left by a crash");
        fs::create_directories(root() / "sub/deeper");
        write_file(root() / "sub/deeper/.x.upload-dead02", "left by a crash");
        write_file(root() / ".notes.md.upload-dead03", "left by a crash");
        // Of a server that still runs (pid 1 stands in for it).
        write_file(root() / ".notes.md.upload-live01", "being written");
        // A marked file whose name is not a temporary's is the user's.
        write_file(root() / "copied-with-attributes.md", "the user's");
        if (::setxattr((root() / "notes.md").c_str(), "user.orvi.probe", "", 0, 0) != 0)
            GTEST_SKIP() << "no user extended attributes on " << root();
        set_mark(root() / ".notes.md.upload-dead01", "999999999:12345");
        set_mark(root() / "sub/deeper/.x.upload-dead02", "999999999:12345");
        set_mark(root() / ".notes.md.upload-dead03", "1:0");
        set_mark(root() / ".notes.md.upload-live01", mark_of(1));
        set_mark(root() / "copied-with-attributes.md", "999999999:12345");
        // One of this process's own, made as an upload makes it.
        const Fd dir(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        Fd file;
        ASSERT_EQ(create_hidden(dir.get(), "notes.md", O_WRONLY, own_, file), 0);
    }

    const fs::path& root() const { return dir_.path(); }

    test::TempDir dir_{"orvi-strays"};
    std::string own_;
};

TEST_F(Strays, MarkedTemporariesAreNeverListed) {
    RootFs rootfs(root().string());
    std::vector<DirEntry> entries;
    ASSERT_EQ(rootfs.list("/", entries), 0);
    std::vector<std::string> listed;
    for (const DirEntry& e : entries) listed.push_back(e.name);
    EXPECT_EQ(listed, (std::vector<std::string>{".notes.md.upload-user01",
                                                "copied-with-attributes.md", "notes.md", "sub"}));
    EXPECT_TRUE(rootfs.is_temporary("/" + own_));
    EXPECT_TRUE(rootfs.is_temporary("/sub/deeper/.x.upload-dead02"));
    EXPECT_FALSE(rootfs.is_temporary("/.notes.md.upload-user01"));
    EXPECT_FALSE(rootfs.is_temporary("/copied-with-attributes.md"));
}

// A replacement's hidden name carries the mark while it exists (seen from
// the commit's check, between that name and the rename); the mark goes once
// the file has its name: nothing of it stays on the user's files, whichever
// way the upload was written.
TEST_F(Strays, CommittedFilesLoseTheMark) {
    const Fd dir(::open(root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const char* leaf : {"fresh.md", "notes.md"}) {
        SCOPED_TRACE(leaf);
        const bool replaces = fs::exists(root() / leaf);
        std::set<std::string> before;
        for (const auto& e : fs::directory_iterator(root())) before.insert(e.path().filename());
        UploadFile file;
        ASSERT_EQ(file.create(Durability(false), Fd(::dup(dir.get())), leaf), 0);
        // The names the upload has made by the time of the check.
        int hidden = 0, hidden_marked = 0;
        const auto look = [&] {
            for (const auto& e : fs::directory_iterator(root())) {
                if (before.contains(e.path().filename()) || e.path().filename() == leaf) continue;
                char value[64];
                ++hidden;
                hidden_marked +=
                    ::getxattr(e.path().c_str(), kTempAttribute, value, sizeof value) > 0;
            }
            return true;
        };
        ASSERT_EQ(file.commit(std::nullopt, replaces, look), 0);
        EXPECT_EQ(hidden, replaces ? 1 : 0);
        EXPECT_EQ(hidden_marked, hidden);
        char value[64];
        EXPECT_LT(::getxattr((root() / leaf).c_str(), kTempAttribute, value, sizeof value), 0);
        file.close();
    }
    RootFs rootfs(root().string());
    ASSERT_EQ(rootfs.copy_file("/notes.md", "/copy.md", false), 0);
    char value[64];
    EXPECT_LT(::getxattr((root() / "copy.md").c_str(), kTempAttribute, value, sizeof value), 0);
}

TEST_F(Strays, SweepRemovesOnlyWhatAGoneServerLeft) {
    const SweepResult swept = sweep_strays(root().string());
    EXPECT_EQ(swept.removed, 3u);
    EXPECT_FALSE(swept.cut);
    std::vector<std::string> kept{own_,
                                  ".notes.md.upload-live01",
                                  ".notes.md.upload-user01",
                                  "copied-with-attributes.md",
                                  "notes.md",
                                  "sub"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names_in(root()), kept);
    EXPECT_EQ(names_in(root() / "sub/deeper"), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvi::content
