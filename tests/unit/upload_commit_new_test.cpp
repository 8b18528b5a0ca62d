// UploadFile::commit_new: an upload takes its name only while the name is
// free, so whatever appeared there meanwhile stays.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "support/file_io.hpp"
#include "support/temp_dir.hpp"

namespace orvi::content {
namespace {

namespace fs = std::filesystem;
using test::names_in;
using test::read_file;

// O_PATH gives a descriptor that can anchor lookups in the directory but cannot read it;
// O_DIRECTORY makes the open fail on anything else.
Fd open_dir(const fs::path& p) {
    return Fd(::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(UploadCommitNew, NamesTheFileWhenTheNameIsFree) {
    test::TempDir dir{"orvi-commit-new"};
    UploadFile file;
    ASSERT_EQ(file.create(Durability(), open_dir(dir.path()), "new.md"), 0);
    ASSERT_EQ(write_all_at(file.fd(), std::string_view("bytes"), 0), 0);
    EXPECT_EQ(file.commit_new(std::nullopt), 0);
    file.close();
    EXPECT_EQ(read_file(dir.path() / "new.md"), "bytes");
    // The sole entry is the new name, so the upload left no temporary name beside it.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"new.md"});
}

TEST(UploadCommitNew, LeavesWhatAppearedMeanwhile) {
    test::TempDir dir{"orvi-commit-new"};
    for (const char* kind : {"file", "dangling link", "folder"}) {
        SCOPED_TRACE(kind);
        UploadFile file;
        // The name is still free here. It is taken after the write, which puts the collision
        // between create and commit_new.
        ASSERT_EQ(file.create(Durability(), open_dir(dir.path()), "taken"), 0);
        ASSERT_EQ(write_all_at(file.fd(), std::string_view("upload"), 0), 0);
        // Comparing const char* with == would compare addresses; the view compares the characters.
        const std::string_view k = kind;
        if (k == "file")
            test::write_file(dir.path() / "taken", "theirs");
        else if (k == "folder")
            fs::create_directory(dir.path() / "taken");
        else
            fs::create_symlink("nowhere", dir.path() / "taken");
        // A dangling link counts as taken too, although its target does not exist.
        EXPECT_EQ(file.commit_new(std::nullopt), EEXIST);
        file.discard();
        // After discard the directory holds what the other side made and nothing of the upload.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});
        if (k == "file") {
            EXPECT_EQ(read_file(dir.path() / "taken"), "theirs");
        }
        // Frees the name for the next round; for the link this removes the link itself.
        fs::remove_all(dir.path() / "taken");
    }
}

}  // namespace
}  // namespace orvi::content
