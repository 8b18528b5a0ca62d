// The file browser's folder endpoints: what a name holds (info), deleting a
// file or a tree, and making a folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "content/walk_slots.hpp"
#include "file_actions_fixture.hpp"
#include "support/immutable.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// --- GET /api/info ---

TEST_F(FileActions, InfoDescribesFilesAndCountsAFoldersMembersAtAnyDepth) {
    // Four of the five members counted under docs come from here: a.md, 2024, q1 and b.md. The
    // folder 2024 alone holds two, q1 and q1/b.md, which shows that intermediate folders count as
    // well as files.
    fs::create_directories(root() / "docs" / "2024" / "q1");
    write_file(root() / "docs" / "a.md", "abc");
    write_file(root() / "docs" / "2024" / "q1" / "b.md", "");
    fs::create_directory(root() / "empty");
    write_file(root() / "Grüße über.md", "hallo");
    // A link is one member and is never walked into: deleting the folder
    // removes the link, not its target.
    fs::create_directories(root() / "big" / "x" / "y");
    // The target is resolved from the folder holding the link, so "../big" means big in the root.
    // Were it followed, big/x and big/x/y would raise the count for docs from 5 to 7.
    fs::create_symlink("../big", root() / "docs" / "to-big");
    fs::create_symlink("docs", root() / "link-to-docs");

    const struct {
        const char* query;
        const char* expected;
    } cases[] = {
        {"?path=docs/a.md",
         R"({"name":"a.md","path":"docs/a.md","is_dir":false,"size":3,"entries":0,"entries_cut":false})"},
        // docs: a.md, 2024, 2024/q1, 2024/q1/b.md, to-big.
        {"?path=docs",
         R"({"name":"docs","path":"docs","is_dir":true,"size":null,"entries":5,"entries_cut":false})"},
        {"?path=docs/2024/",
         R"({"name":"2024","path":"docs/2024","is_dir":true,"size":null,"entries":2,"entries_cut":false})"},
        {"?path=empty",
         R"({"name":"empty","path":"empty","is_dir":true,"size":null,"entries":0,"entries_cut":false})"},
        // The root: every member once, links counted, never followed.
        {"", R"({"name":"","path":"","is_dir":true,"size":null,"entries":12,"entries_cut":false})"},
        {"?path=Gr%C3%BC%C3%9Fe%20%C3%BCber.md",
         R"({"name":"Grüße über.md","path":"Grüße über.md","is_dir":false,"size":5,"entries":0,"entries_cut":false})"},
        // A link named itself shows what it leads to, as the listing does.
        {"?path=link-to-docs",
         R"({"name":"link-to-docs","path":"link-to-docs","is_dir":true,"size":null,"entries":5,"entries_cut":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        RawResponse r = get("info", c.query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.field("content-type"), "application/json");
        EXPECT_EQ(r.field("cache-control"), "no-store");
        // Both sides are parsed first, so member order and spacing in the body don't matter, while
        // a missing, extra or differently typed member still fails.
        EXPECT_EQ(json::parse(r.body), json::parse(c.expected));
    }
}

TEST_F(FileActions, InfoRefusals) {
    write_file(root() / "file.txt", "x");
    // The byte 0xFF never occurs in UTF-8. The folder really exists, so the 400 for it below comes
    // from the form of its name and not from a failed lookup, which would give 404.
    fs::create_directory(root() / "caf\xff");
    // Each tuple deduces to the same type, const char*, int, const char*, as a braced list in a
    // range-for requires. A status written as another integer type would not compile.
    for (const auto& [query, status, reason] : {
             std::tuple{"?path=missing", 404, "Not found"},
             std::tuple{"?path=file.txt/x", 400, "Not a directory"},
             std::tuple{"?path=caf%FF", 400, "Invalid path"},
             // Taken beneath the root, never as the host's /etc.
             std::tuple{"?path=/etc/passwd", 404, "Not found"},
         }) {
        SCOPED_TRACE(query);
        expect_reason(get("info", query), status, reason);
    }
}

// --- POST /api/delete ---

TEST_F(FileActions, DeleteRemovesAFileOrAWholeTree) {
    fs::create_directories(root() / "docs" / "2024" / "q1");
    write_file(root() / "docs" / "2024" / "q1" / "b.md", "b");
    write_file(root() / "docs" / "a.md", "a");
    write_file(root() / "keep.txt", "keep");
    // The name holds multi-byte characters and a space, so its query below works only if
    // percent-decoding happens before the lookup.
    fs::create_directory(root() / "日本 語");
    write_file(root() / "日本 語" / "x.txt", "x");

    // The first query names a folder with nested members, the second a single file inside a
    // folder. Only the file may go in the second case, which is why its parent is expected as kDir
    // afterwards.
    for (const char* query : {"?path=docs", "?path=%E6%97%A5%E6%9C%AC%20%E8%AA%9E/x.txt"}) {
        SCOPED_TRACE(query);
        expect_reason(post("delete", query), 200, "Deleted");
    }
    expect_tree(
        {{"docs", kGone}, {"日本 語", kDir}, {"日本 語/x.txt", kGone}, {"keep.txt", "keep"}});
}

TEST_F(FileActions, DeletingALinkLeavesWhatItLeadsTo) {
    fs::create_directory(root() / "target");
    write_file(root() / "target" / "kept.md", "kept");
    write_file(root() / "file.md", "file");
    fs::create_directory(root() / "holder");
    // This link is met while its folder is being removed, not named in a query. From holder,
    // "../target" is the target folder in the root, so a delete that descended through it would
    // take kept.md along.
    fs::create_symlink("../target", root() / "holder" / "to-target");
    fs::create_symlink("target", root() / "to-target");
    fs::create_symlink("file.md", root() / "to-file");

    // The three cases differ in how the link is reached: a link to a folder and a link to a file,
    // each named directly, then a link found inside a deleted tree.
    for (const char* query : {"?path=to-target", "?path=to-file", "?path=holder"}) {
        SCOPED_TRACE(query);
        expect_reason(post("delete", query), 200, "Deleted");
    }
    expect_tree({{"to-target", kGone},
                 {"to-file", kGone},
                 {"holder", kGone},
                 {"target/kept.md", "kept"},
                 {"file.md", "file"}});
}

TEST_F(FileActions, DeleteRefusals) {
    TempDir outside{"orvi-file-actions-outside"};
    write_file(outside.path() / "secret.txt", "secret");
    // The link lies beneath the root but leads out of it. Because secret.txt exists there, a
    // delete that followed the link would succeed, and the check at the end would notice.
    fs::create_symlink(outside.path(), root() / "out-dir");
    write_file(root() / "file.txt", "x");
    // "%2F" decodes to a lone slash and is treated like the empty path, as the root itself.
    // "..%2Ffile.txt" decodes to a path climbing above the root and is refused for its form,
    // before the question of whether such a file exists.
    for (const auto& [query, status, reason] : {
             std::tuple{"", 403, "The root folder cannot be deleted"},
             std::tuple{"?path=%2F", 403, "The root folder cannot be deleted"},
             std::tuple{"?path=missing", 404, "Not found"},
             std::tuple{"?path=file.txt/x", 400, "Not a directory"},
             std::tuple{"?path=out-dir/secret.txt", 400, "Invalid path"},
             std::tuple{"?path=..%2Ffile.txt", 400, "Invalid path"},
         }) {
        SCOPED_TRACE(query);
        expect_reason(post("delete", query), status, reason);
    }
    expect_tree({{"file.txt", "x"}, {"out-dir", kLink}});
    EXPECT_EQ(read_file(outside.path() / "secret.txt"), "secret");
}

TEST_F(FileActions, DeleteNamesTheFirstMemberThatStayed) {
    fs::create_directories(root() / "tree" / "locked");
    write_file(root() / "tree" / "locked" / "stays.md", "stays");
    write_file(root() / "tree" / "goes.md", "goes");
    {
        HeldFolder hold(root() / "tree" / "locked");
        if (!hold.held()) GTEST_SKIP() << "no way to keep a file here";
        expect_reason(post("delete", "?path=tree"), 403,
                      "Could not delete tree/locked/stays.md: Permission denied");
    }
    // What could go is gone; the folders above the member stay.
    expect_tree({{"tree/goes.md", kGone}, {"tree/locked/stays.md", "stays"}});
}

// --- POST /api/mkdir ---

// A folder's removal walks it in one of the few places for changing walks;
// a file's takes none.
TEST_F(FileActions, DeletingAFolderNeedsAFreePlace) {
    fs::create_directories(root() / "tree" / "sub");
    write_file(root() / "file.txt", "x");
    {
        std::vector<content::WalkSlot> taken;
        while (auto slot = content::WalkSlot::try_take(content::WalkKind::changing))
            taken.push_back(std::move(*slot));
        const RawResponse r = post("delete", "?path=tree");
        expect_reason(r, 503, "Too many folder walks at once, try again");
        EXPECT_EQ(r.field("retry-after"), "1");
        expect_reason(post("delete", "?path=file.txt"), 200, "Deleted");
    }
    expect_tree({{"tree/sub", kDir}, {"file.txt", kGone}});
    expect_reason(post("delete", "?path=tree"), 200, "Deleted");
}

TEST_F(FileActions, MkdirMakesOneFolder) {
    fs::create_directory(root() / "docs");
    for (const char* query : {"?path=docs/new", "?path=Gr%C3%BC%C3%9Fe%20%C3%BCber",
                              "?path=%E6%97%A5%E6%9C%AC%20%E8%AA%9E"}) {
        SCOPED_TRACE(query);
        expect_reason(post("mkdir", query), 201, "Created");
    }
    expect_tree({{"docs/new", kDir}, {"Grüße über", kDir}, {"日本 語", kDir}});
    // Masks out the owner's bits and requires nothing to remain, so 0700 passes while 0755 leaves
    // 0055 and fails.
    EXPECT_EQ(mode_of(root() / "docs" / "new") & ~mode_t(0700), 0u);
}

TEST_F(FileActions, MkdirRefusals) {
    TempDir outside{"orvi-file-actions-outside"};
    fs::create_symlink(outside.path(), root() / "out-dir");
    fs::create_directory(root() / "dir");
    write_file(root() / "file.txt", "x");
    // The name is taken although its target doesn't exist. An existence check that follows links
    // would see nothing here, so the 409 below shows that the link itself counts.
    fs::create_symlink("missing", root() / "dangling");
    for (const auto& [query, status, reason] : {
             // An empty path names the root, which exists already. Further down, a file used as a
             // parent gives 409 here, whereas info and delete answer 400 "Not a directory" for the
             // same shape of path.
             std::tuple{"", 409, "Already exists"},
             std::tuple{"?path=dir", 409, "Already exists"},
             std::tuple{"?path=file.txt", 409, "Already exists"},
             std::tuple{"?path=dangling", 409, "Already exists"},
             std::tuple{"?path=missing/new", 409, "Parent folder not found"},
             std::tuple{"?path=file.txt/new", 409, "Parent folder not found"},
             std::tuple{"?path=out-dir/new", 400, "Invalid path"},
             std::tuple{"?path=%2e%2e/new", 400, "Invalid path"},
         }) {
        SCOPED_TRACE(query);
        expect_reason(post("mkdir", query), status, reason);
    }
    // Compares the complete listing, so a folder made under an unexpected name would show up too.
    EXPECT_EQ(names_in(root()),
              (std::vector<std::string>{"dangling", "dir", "file.txt", "out-dir"}));
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
}  // namespace orvi::test
