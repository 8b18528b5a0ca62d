// MKCOL, DELETE, COPY and MOVE over a real socket: the status of each rule
// and what the content directory looks like afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/immutable.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file type and keeps the permission, set-id and sticky bits.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Builds the exact bytes expected in a 207 body. The tests compare whole strings, so the order of
// members counts, and each href must already be percent-encoded because it is inserted as it
// stands.
std::string multistatus_of(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    for (const auto& [href, status] : members)
        doc += "<D:response><D:href>" + href + "</D:href><D:status>" + status +
               "</D:status></D:response>\n";
    return doc + "</D:multistatus>\n";
}

class DavCollections : public GuestDavFixture {
protected:
    // umask 0, so the modes the server asks for are the modes seen.
    void SetUp() override {
        // The umask belongs to the process and is inherited by what it starts, so it is cleared
        // before the base class sets up.
        old_umask_ = ::umask(0);
        GuestDavFixture::SetUp();
    }
    // Left at 0, the umask would carry over into tests that run later in the same process.
    void TearDown() override { ::umask(old_umask_); }

    // The layout every table case starts from:
    //   f          "F", mode 0640
    //   existing   "E"
    //   d/x        "X"
    //   d/sub/y    "Y"
    void reset() {
        // Tests call this themselves instead of SetUp, because the table tests need a new layout
        // for each row.
        clear_root();
        // The 0640 set next is an unusual mode, so a copy that has it must have taken it from the
        // source.
        write_file(root() / "f", "F");
        ::chmod((root() / "f").c_str(), 0640);
        write_file(root() / "existing", "E");
        // Creates d and d/sub in one call; both must exist before the files below are written into
        // them.
        fs::create_directories(root() / "d" / "sub");
        write_file(root() / "d" / "x", "X");
        write_file(root() / "d" / "sub" / "y", "Y");
    }

    mode_t old_umask_ = 0;
};

TEST_F(DavCollections, Mkcol) {
    // One reset for the whole table: the rows run in order against the same tree. The first
    // creates "made", and the second gets 405 because of it.
    reset();
    struct Case {
        const char* target;
        int status;
    };
    const Case cases[] = {
        {"/dav/made", 201},   {"/dav/made/", 405},                           // exists now
        {"/dav/", 405},       {"/dav/f", 405},     {"/dav/none/made", 409},  // no parent
        {"/dav/f/made", 409},                                                // the parent is a file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RawResponse r = send("MKCOL", c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, "");
    }
    // With the umask at 0 nothing is masked off, so 0700 is the mode the server itself asked for.
    EXPECT_EQ(mode_of(root() / "made"), 0700u);
    // The 409 for "/dav/none/made" must not leave the absent parent behind, and the MKCOL requests
    // on and below "f" must leave that file as it was.
    expect_tree({{"none", kGone}, {"f", "F"}});
}

TEST_F(DavCollections, Delete) {
    struct Case {
        const char* name;
        const char* target;
        Headers headers;
        int status;
        // Names just the entries a case cares about. The "tree_without_slash" row, for instance,
        // says nothing of "f", which is still there.
        std::vector<TreeEntry> after;
    };
    // The refused Depth values are checked through d/sub/y, the deepest file, to show that no part
    // of the tree was removed before the 400.
    const std::vector<Case> cases = {
        {"file", "/dav/f", {}, 204, {{"f", kGone}, {"d/x", "X"}}},
        {"tree", "/dav/d/", {}, 204, {{"d", kGone}, {"f", "F"}}},
        {"tree_without_slash", "/dav/d", {{"Depth", "infinity"}}, 204, {{"d", kGone}}},
        // A collection goes whole whatever the depth.
        {"depth_0", "/dav/d", {{"Depth", "0"}}, 204, {{"d", kGone}}},
        {"depth_1", "/dav/d", {{"Depth", "1"}}, 400, {{"d/sub/y", "Y"}}},
        {"depth_unknown", "/dav/d", {{"Depth", "2"}}, 400, {{"d/sub/y", "Y"}}},
        {"missing", "/dav/none", {}, 404, {}},
        {"below_a_file", "/dav/f/x", {}, 404, {{"f", "F"}}},
        {"the_root", "/dav/", {}, 403, {{"f", "F"}, {"d/x", "X"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unlike in the MKCOL table, rows here are independent: most of them use "d" or "f", which
        // an earlier row has deleted.
        reset();
        RawResponse r = send("DELETE", c.target, c.headers);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, "");
        expect_tree(c.after);
    }
}

TEST_F(DavCollections, DeleteListsTheMembersThatStay) {
    reset();
    fs::create_directories(root() / "d" / "locked");
    // The space in the name makes the test cover the percent-encoding of the href as well.
    write_file(root() / "d" / "locked" / "kept file", "K");
    // Declared outside the block so that the response outlives the hold on the folder.
    RawResponse r;
    {
        // The hold lasts just for the request. It ends with the block, before the tree is
        // inspected and the fixture cleans up.
        HeldFolder hold(root() / "d" / "locked");
        // Without a hold the DELETE would remove everything and answer 204, so the test is
        // skipped, not failed.
        if (!hold.held()) GTEST_SKIP() << "no way to keep a member here";
        r = send("DELETE", "/dav/d");
    }
    EXPECT_EQ(r.status, 207);
    EXPECT_EQ(r.field("content-type"), "application/xml; charset=utf-8");
    // Only the member that failed; its ancestors stay without being listed.
    EXPECT_EQ(r.body, multistatus_of({{"/dav/d/locked/kept%20file", "HTTP/1.1 403 Forbidden"}}));
    // "d/x" and "d/sub" are gone although a sibling failed: one member that stays does not stop
    // the removal of the others.
    expect_tree({{"d/locked/kept file", "K"}, {"d/x", kGone}, {"d/sub", kGone}});
}

struct TransferCase {
    const char* name;
    const char* method;
    const char* source;
    // A null pointer sends no Destination field at all, while an empty string sends the field with
    // an empty value. DestinationRules has a row for each.
    const char* destination;  // "{url}" is replaced by this server's URL
    Headers headers;
    int status;
    std::vector<TreeEntry> after;
};

class DavTransfer : public DavCollections {
protected:
    // Runs each row on a new layout. The body must be empty, so a transfer that answers with a 207
    // list cannot go in a table; those tests call send directly.
    void run(const std::vector<TransferCase>& cases) {
        for (const TransferCase& c : cases) {
            SCOPED_TRACE(c.name);
            reset();
            Headers headers = c.headers;
            if (c.destination) {
                std::string dest = c.destination;
                // "{url}" is five characters long, so "{url}/dav/new" passes "/dav/new" to url().
                // The tables can then stay literal although the server's address is known only at
                // run time.
                if (dest.starts_with("{url}")) dest = url(dest.substr(5));
                headers.emplace_back("Destination", dest);
            }
            RawResponse r = send(c.method, c.source, headers);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body, "");
            expect_tree(c.after);
        }
    }
};

TEST_F(DavTransfer, CopyFile) {
    // A new destination gives 201 and a replaced one 204. With no Overwrite field, replacing is
    // allowed. The host in a full URL is not compared, so "other_host" still copies locally. In
    // "encoded", "/dav/a%20b?q=1" loses its query and is decoded to "a b". A file copied over
    // "/dav/d/" replaces the whole directory, leaving a file named "d".
    run({
        {"new", "COPY", "/dav/f", "/dav/new", {}, 201, {{"new", "F"}, {"f", "F"}}},
        {"full_url", "COPY", "/dav/f", "{url}/dav/new", {}, 201, {{"new", "F"}}},
        {"other_host",
         "COPY",
         "/dav/f",
         "http://files.example:81/dav/new",
         {},
         201,
         {{"new", "F"}}},
        {"encoded", "COPY", "/dav/f", "/dav/a%20b?q=1", {}, 201, {{"a b", "F"}}},
        {"over_a_file", "COPY", "/dav/f", "/dav/existing", {}, 204, {{"existing", "F"}}},
        {"overwrite_t",
         "COPY",
         "/dav/f",
         "/dav/existing",
         {{"Overwrite", "T"}},
         204,
         {{"existing", "F"}}},
        {"overwrite_f",
         "COPY",
         "/dav/f",
         "/dav/existing",
         {{"Overwrite", "F"}},
         412,
         {{"existing", "E"}}},
        {"over_a_collection", "COPY", "/dav/f", "/dav/d/", {}, 204, {{"d", "F"}}},
        {"into_a_collection", "COPY", "/dav/f", "/dav/d/f", {}, 201, {{"d/f", "F"}}},
        {"no_parent", "COPY", "/dav/f", "/dav/none/new", {}, 409, {{"none", kGone}}},
        {"parent_is_a_file", "COPY", "/dav/f", "/dav/existing/new", {}, 409, {{"existing", "E"}}},
        {"depth_0", "COPY", "/dav/f", "/dav/new", {{"Depth", "0"}}, 201, {{"new", "F"}}},
        {"depth_1", "COPY", "/dav/f", "/dav/new", {{"Depth", "1"}}, 400, {{"new", kGone}}},
        {"missing", "COPY", "/dav/none", "/dav/new", {}, 404, {{"new", kGone}}},
    });
}

TEST_F(DavTransfer, CopyCollection) {
    // Depth 0 makes the collection without its members, which is why the root may be copied to
    // "/dav/e" that way. With infinite depth the same copy would have to contain itself, so it
    // gets 403.
    run({
        {"depth_infinity",
         "COPY",
         "/dav/d/",
         "/dav/e/",
         {},
         201,
         {{"e/x", "X"}, {"e/sub/y", "Y"}, {"d/sub/y", "Y"}}},
        {"depth_infinity_any_case",
         "COPY",
         "/dav/d",
         "/dav/e",
         {{"Depth", "Infinity"}},
         201,
         {{"e/sub/y", "Y"}}},
        {"depth_0",
         "COPY",
         "/dav/d",
         "/dav/e",
         {{"Depth", "0"}},
         201,
         {{"e", kDir}, {"e/x", kGone}, {"e/sub", kGone}}},
        {"over_a_file", "COPY", "/dav/d", "/dav/existing", {}, 204, {{"existing/x", "X"}}},
        // Replacing /dav/d would delete the source with it.
        {"over_its_parent", "COPY", "/dav/d/sub", "/dav/d", {}, 403, {{"d/x", "X"}}},
        {"into_itself", "COPY", "/dav/d", "/dav/d/sub/copy", {}, 403, {{"d/sub/copy", kGone}}},
        {"the_root_into_itself", "COPY", "/dav/", "/dav/all", {}, 403, {{"all", kGone}}},
        {"the_root_shallow", "COPY", "/dav/", "/dav/e", {{"Depth", "0"}}, 201, {{"e", kDir}}},
    });
}

// A collection destination is replaced, not merged into.
TEST_F(DavTransfer, CopyReplacesACollectionWhole) {
    reset();
    // "old" exists only in the destination, so it would survive a merge. Its absence afterwards
    // shows that "e" was removed before the copy took its place.
    fs::create_directories(root() / "e" / "old");
    RawResponse r = send("COPY", "/dav/d", {{"Destination", "/dav/e"}});
    EXPECT_EQ(r.status, 204);
    expect_tree({{"e/x", "X"}, {"e/sub/y", "Y"}, {"e/old", kGone}});
}

TEST_F(DavTransfer, Move) {
    // A move takes the whole tree, so on a collection Depth 0 and 1 are refused with 400 and the
    // source stays. In "same", "/dav/f/" counts as the same resource as "/dav/f" despite the
    // slash. Refused rows check that the source is still there, because a move that removed it
    // first would lose data.
    run({
        {"file", "MOVE", "/dav/f", "/dav/new", {}, 201, {{"new", "F"}, {"f", kGone}}},
        {"full_url", "MOVE", "/dav/f", "{url}/dav/d/new", {}, 201, {{"d/new", "F"}}},
        {"over_a_file",
         "MOVE",
         "/dav/f",
         "/dav/existing",
         {},
         204,
         {{"existing", "F"}, {"f", kGone}}},
        {"overwrite_f",
         "MOVE",
         "/dav/f",
         "/dav/existing",
         {{"Overwrite", "F"}},
         412,
         {{"existing", "E"}, {"f", "F"}}},
        {"collection", "MOVE", "/dav/d/", "/dav/e/", {}, 201, {{"e/sub/y", "Y"}, {"d", kGone}}},
        {"collection_over_a_file",
         "MOVE",
         "/dav/d",
         "/dav/existing",
         {},
         204,
         {{"existing/sub/y", "Y"}, {"d", kGone}}},
        {"collection_over_a_collection",
         "MOVE",
         "/dav/d/sub",
         "/dav/e",
         {},
         201,
         {{"e/y", "Y"}, {"d/sub", kGone}}},
        {"depth_infinity",
         "MOVE",
         "/dav/f",
         "/dav/new",
         {{"Depth", "infinity"}},
         201,
         {{"new", "F"}}},
        {"depth_0", "MOVE", "/dav/d", "/dav/e", {{"Depth", "0"}}, 400, {{"d/x", "X"}}},
        {"depth_1", "MOVE", "/dav/d", "/dav/e", {{"Depth", "1"}}, 400, {{"d/x", "X"}}},
        {"same", "MOVE", "/dav/f", "/dav/f/", {}, 403, {{"f", "F"}}},
        {"into_itself", "MOVE", "/dav/d", "/dav/d/sub/z", {}, 403, {{"d/x", "X"}}},
        // Replacing /dav/d would delete the source with it.
        {"over_its_parent", "MOVE", "/dav/d/sub", "/dav/d", {}, 403, {{"d/sub/y", "Y"}}},
        {"the_root", "MOVE", "/dav/", "/dav/e", {}, 403, {{"f", "F"}}},
        {"no_parent", "MOVE", "/dav/f", "/dav/none/f", {}, 409, {{"f", "F"}}},
        {"missing", "MOVE", "/dav/none", "/dav/e", {}, 404, {{"e", kGone}}},
    });
}

TEST_F(DavTransfer, DestinationRules) {
    // Dot segments are resolved before the prefix is checked: "/dav/../new" becomes "/new",
    // outside the prefix, and gives 502, while "/dav/d/../new" becomes "/dav/new" and gives 201.
    // Climbing above the top is 403. Values that cannot be taken as a destination give 400, among
    // them "a%2Fb", whose decoded slash would split one segment into two.
    run({
        {"absent", "COPY", "/dav/f", nullptr, {}, 400, {}},
        {"relative", "MOVE", "/dav/f", "dav/new", {}, 400, {{"f", "F"}}},
        {"empty", "COPY", "/dav/f", "", {}, 400, {}},
        {"outside_the_prefix", "COPY", "/dav/f", "/other/new", {}, 502, {}},
        {"dotdot_out_of_the_prefix", "MOVE", "/dav/f", "{url}/dav/../new", {}, 502, {{"f", "F"}}},
        {"dotdot_above_the_top", "COPY", "/dav/f", "/../new", {}, 403, {}},
        {"bad_segment", "COPY", "/dav/f", "/dav/a%2Fb", {}, 400, {}},
        {"fragment", "COPY", "/dav/f", "/dav/a#b", {}, 400, {}},
        {"url_without_path", "COPY", "/dav/f", "http://127.0.0.1", {}, 502, {}},
        {"dotdot_inside", "COPY", "/dav/f", "/dav/d/../new", {}, 201, {{"new", "F"}}},
    });
}

TEST_F(DavTransfer, CopyKeepsFileModesAndMakesPrivateCollections) {
    // The modes set next differ from those a plain create would be expected to give: 0751 on a
    // file, and 0755 on a directory to show that a directory's mode is not carried over.
    reset();
    ::chmod((root() / "d" / "x").c_str(), 0751);
    ::chmod((root() / "d" / "sub").c_str(), 0755);
    // Both copies must succeed before the modes mean anything, so a failure here ends the test.
    ASSERT_EQ(send("COPY", "/dav/d", {{"Destination", "/dav/e"}}).status, 201);
    ASSERT_EQ(send("COPY", "/dav/f", {{"Destination", "/dav/g"}}).status, 201);
    // Files take the mode of their source, 0751 here and 0640 for "g".
    EXPECT_EQ(mode_of(root() / "e" / "x"), 0751u);
    EXPECT_EQ(mode_of(root() / "g"), 0640u);
    EXPECT_EQ(mode_of(root() / "e"), 0700u);
    // The source directory was 0755, yet its copy is 0700, the same mode MKCOL gives.
    EXPECT_EQ(mode_of(root() / "e" / "sub"), 0700u);
}

// A member that cannot be copied (a FIFO has no contents to copy) fails on
// its own; the rest of the collection is copied.
TEST_F(DavTransfer, CopyListsTheMembersThatFailed) {
    reset();
    // If the FIFO cannot be made the copy would succeed in full, so the test stops here.
    ASSERT_EQ(::mkfifo((root() / "d" / "sub" / "a pipe").c_str(), 0600), 0);
    RawResponse r = send("COPY", "/dav/d", {{"Destination", "/dav/e"}});
    EXPECT_EQ(r.status, 207);
    EXPECT_EQ(r.field("content-type"), "application/xml; charset=utf-8");
    // The href names the member at the destination, under "/dav/e", not the source it was read
    // from.
    EXPECT_EQ(r.body, multistatus_of({{"/dav/e/sub/a%20pipe", "HTTP/1.1 403 Forbidden"}}));
    // Files beside and above the failed member are copied, and nothing is left under the FIFO's
    // name.
    expect_tree({{"e/x", "X"}, {"e/sub/y", "Y"}, {"e/sub/a pipe", kGone}});
}

}  // namespace
}  // namespace orvi::test
