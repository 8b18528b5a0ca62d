// POST /api/move: renames and moves in one rename, and every refusal, in
// the order the page relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "file_actions_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

class FileMove : public FileActions {
protected:
    RawResponse move(const std::string& from, const std::string& to, bool replace = false) {
        return post("move", "?path=" + query_escape(from) + "&to=" + query_escape(to) +
                                (replace ? "&replace=1" : ""));
    }
};

TEST_F(FileMove, MovesKeepTheFilesBytesAndInode) {
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } cases[] = {
        {"rename", "a.md", "b.md"},
        // The file open in the editor, moved to another folder.
        {"into_folder", "docs/open.md", "archive/open.md"},
        {"renamed_on_the_way", "docs/other.md", "archive/2024 other.md"},
        {"non_ascii", "Grüße über.md", "日本 語/x.txt"},
        {"out_of_a_folder", "日本 語/y.txt", "y.txt"},
    };
    fs::create_directories(root() / "docs");
    fs::create_directories(root() / "archive");
    fs::create_directories(root() / "日本 語");
    for (const auto& c : cases) write_file(root() / c.from, std::string("bytes of ") + c.name);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ino_t inode = inode_of(root() / c.from);
        expect_reason(move(c.from, c.to), 200, "Moved");
        EXPECT_FALSE(fs::exists(fs::symlink_status(root() / c.from)));
        EXPECT_EQ(read_file(root() / c.to), std::string("bytes of ") + c.name);
        EXPECT_EQ(inode_of(root() / c.to), inode);
    }
}

TEST_F(FileMove, AFolderMovesWithItsMembers) {
    fs::create_directories(root() / "project" / "src");
    write_file(root() / "project" / "src" / "main.cpp", "int main() {}");
    fs::create_directory(root() / "old");
    expect_reason(move("project", "old/Projekt Über"), 200, "Moved");
    expect_tree({{"project", kGone}, {"old/Projekt Über/src/main.cpp", "int main() {}"}});
}

TEST_F(FileMove, ALinkMovesAsItself) {
    fs::create_directory(root() / "target");
    write_file(root() / "target" / "kept.md", "kept");
    fs::create_symlink("target", root() / "to-target");
    // Renamed beside its target, so its relative text still leads there.
    expect_reason(move("to-target", "to-target-2"), 200, "Moved");
    EXPECT_EQ(fs::read_symlink(root() / "to-target-2"), "target");
    expect_tree({{"to-target", kGone}, {"target/kept.md", "kept"}});
}

TEST_F(FileMove, ReplaceOnlyWithReplaceAndOnlyFileOverFile) {
    write_file(root() / "new.md", "new");
    write_file(root() / "old.md", "old");
    expect_reason(move("new.md", "old.md"), 409, "Already exists");
    expect_tree({{"new.md", "new"}, {"old.md", "old"}});

    const ino_t inode = inode_of(root() / "new.md");
    expect_reason(move("new.md", "old.md", true), 200, "Moved");
    expect_tree({{"new.md", kGone}, {"old.md", "new"}});
    EXPECT_EQ(inode_of(root() / "old.md"), inode);

    // A link at the destination is replaced itself; its target stays.
    write_file(root() / "target.md", "target");
    fs::create_symlink("target.md", root() / "link.md");
    expect_reason(move("old.md", "link.md", true), 200, "Moved");
    expect_tree({{"link.md", "new"}, {"target.md", "target"}});
    EXPECT_FALSE(fs::is_symlink(root() / "link.md"));
}

TEST_F(FileMove, Refusals) {
    fs::create_directories(root() / "dir" / "sub");
    write_file(root() / "dir" / "a.md", "a");
    write_file(root() / "file.md", "file");
    write_file(root() / "other.md", "other");
    fs::create_directory(root() / "folder");
    write_file(root() / "folder" / "inner.md", "inner");
    fs::create_symlink("dir", root() / "to-dir");
    fs::create_symlink("dir/sub", root() / "to-sub");
    fs::create_symlink("file.md", root() / "to-file");
    ASSERT_EQ(::link((root() / "file.md").c_str(), (root() / "hard.md").c_str()), 0);
    write_file(root() / "dir" / "folder", "a file named like the folder");

    const struct {
        const char* query;
        int status;
        const char* reason;
    } cases[] = {
        {"?to=x", 403, "The root folder cannot be moved"},
        {"?path=%2F&to=x", 403, "The root folder cannot be moved"},
        {"?path=file.md", 400, "Invalid destination"},
        {"?path=file.md&to=", 400, "Invalid destination"},
        {"?path=file.md&to=%2F", 400, "Invalid destination"},
        {"?path=missing.md&to=x.md", 404, "Not found"},
        {"?path=dir/missing.md&to=x.md", 404, "Not found"},
        {"?path=file.md&to=missing/x.md", 409, "Destination folder not found"},
        {"?path=file.md&to=other.md/x.md", 409, "Destination folder not found"},
        {"?path=file.md&to=file.md", 409, "Source and destination are the same"},
        {"?path=dir&to=%2Fdir%2F", 409, "Source and destination are the same"},
        // One file under two names: through a link to its folder, a link to
        // it, or a hard link (which rename would leave alone and call done).
        {"?path=dir/a.md&to=to-dir/a.md", 409, "Source and destination are the same"},
        {"?path=to-file&to=file.md", 409, "Source and destination are the same"},
        {"?path=file.md&to=hard.md&replace=1", 409, "Source and destination are the same"},
        // A folder onto its own child, also through links.
        {"?path=dir&to=dir/sub/dir", 409, "A folder cannot be moved into itself"},
        {"?path=dir&to=dir/new", 409, "A folder cannot be moved into itself"},
        {"?path=dir&to=to-dir/new", 409, "A folder cannot be moved into itself"},
        {"?path=dir&to=to-sub/new", 409, "A folder cannot be moved into itself"},
        {"?path=dir&to=dir/sub", 409, "A folder cannot be moved into itself"},
        // A folder at the destination is never replaced, nor a file by a folder.
        {"?path=file.md&to=folder", 409, "A folder with that name exists"},
        {"?path=file.md&to=folder&replace=1", 409, "A folder with that name exists"},
        {"?path=other.md&to=to-dir&replace=1", 409, "A folder with that name exists"},
        {"?path=dir/a.md&to=dir", 409, "A folder with that name exists"},
        {"?path=folder&to=other.md", 409, "A file with that name exists"},
        {"?path=folder&to=other.md&replace=1", 409, "A file with that name exists"},
        {"?path=to-dir&to=other.md&replace=1", 409, "A file with that name exists"},
        {"?path=file.md&to=other.md", 409, "Already exists"},
        {"?path=folder&to=dir/folder", 409, "A file with that name exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        expect_reason(post("move", c.query), c.status, c.reason);
    }
    EXPECT_EQ(names_in(root()),
              (std::vector<std::string>{"dir", "file.md", "folder", "hard.md", "other.md", "to-dir",
                                        "to-file", "to-sub"}));
    EXPECT_EQ(names_in(root() / "dir"), (std::vector<std::string>{"a.md", "folder", "sub"}));
    expect_tree({{"file.md", "file"},
                 {"other.md", "other"},
                 {"dir/a.md", "a"},
                 {"folder/inner.md", "inner"},
                 {"to-dir", kLink}});
    EXPECT_TRUE(fs::is_empty(root() / "dir" / "sub"));
}

}  // namespace
}  // namespace orvi::test
