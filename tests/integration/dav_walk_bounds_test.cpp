// Walks of whole trees over WebDAV stay bounded: a removal or copy lists at
// most the first failures of its members and says how many it leaves out,
// and each walk takes one of a few places, reading walks apart from
// changing ones, or is told to retry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/tree_failures.hpp"
#include "content/walk_slots.hpp"
#include "support/immutable.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMore = 3;  // failures beyond the listed ones

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The first failures, then the count of the others.
void expect_cut_list(const RawResponse& r) {
    EXPECT_EQ(r.status, 207);
    EXPECT_EQ(count_of(r.body, "<D:response>"), content::kListedFailures);
    EXPECT_TRUE(
        r.body.ends_with("<D:responsedescription>3 more members failed and are not "
                         "listed</D:responsedescription>\n</D:multistatus>\n"))
        << r.body.substr(r.body.size() - std::min<std::size_t>(r.body.size(), 200));
}

using DavWalkBounds = GuestDavFixture;

TEST_F(DavWalkBounds, DeleteListsTheFirstMembersThatStay) {
    fs::create_directories(root() / "d" / "held");
    for (std::size_t i = 0; i < content::kListedFailures + kMore; ++i)
        write_file(root() / "d" / "held" / std::to_string(i), "k");
    write_file(root() / "d" / "goes", "g");
    RawResponse r;
    {
        HeldFolder hold(root() / "d" / "held");
        if (!hold.held()) GTEST_SKIP() << "no way to keep a member here";
        r = send("DELETE", "/dav/d");
    }
    expect_cut_list(r);
    expect_tree({{"d/goes", kGone}, {"d/held/0", "k"}, {"d/held/1002", "k"}});
}

// A FIFO has no contents to copy: each fails on its own.
TEST_F(DavWalkBounds, CopyListsTheFirstMembersThatFailed) {
    fs::create_directories(root() / "d");
    for (std::size_t i = 0; i < content::kListedFailures + kMore; ++i)
        ASSERT_EQ(::mkfifo((root() / "d" / std::to_string(i)).c_str(), 0600), 0);
    write_file(root() / "d" / "file", "f");
    expect_cut_list(send("COPY", "/dav/d", {{"Destination", "/dav/e"}}));
    expect_tree({{"e/file", "f"}, {"e/0", kGone}});
}

// Which requests need which places: each case runs with every place of
// one kind taken.
TEST_F(DavWalkBounds, WalksBeyondThePlacesAreToldToRetry) {
    using content::WalkKind;
    struct Case {
        const char* name;
        WalkKind taken;
        const char* method;
        const char* target;
        Headers headers;
        int status;
        std::vector<TreeEntry> after;
    };
    const Headers whole_tree = {{"Depth", "infinity"}, {"X-Litmus", "walk"}};
    const std::vector<Case> cases = {
        {"delete_tree", WalkKind::changing, "DELETE", "/dav/d", {}, 503, {{"d/sub/y", "Y"}}},
        {"delete_file", WalkKind::changing, "DELETE", "/dav/f", {}, 204, {{"f", kGone}}},
        {"copy_tree",
         WalkKind::changing,
         "COPY",
         "/dav/d",
         {{"Destination", "/dav/e"}},
         503,
         {{"e", kGone}}},
        // Refused before the file in the way is removed.
        {"copy_tree_over_a_file",
         WalkKind::changing,
         "COPY",
         "/dav/d",
         {{"Destination", "/dav/f"}},
         503,
         {{"f", "F"}}},
        {"copy_file", WalkKind::changing, "COPY", "/dav/f", {{"Destination", "/dav/g"}}, 201, {}},
        // One rename, no walk.
        {"move_tree",
         WalkKind::changing,
         "MOVE",
         "/dav/d",
         {{"Destination", "/dav/e"}},
         201,
         {{"e/sub/y", "Y"}}},
        {"move_over_a_tree",
         WalkKind::changing,
         "MOVE",
         "/dav/f",
         {{"Destination", "/dav/d"}},
         503,
         {{"d/sub/y", "Y"}, {"f", "F"}}},
        {"listing_while_changes_walk",
         WalkKind::changing,
         "PROPFIND",
         "/dav/",
         whole_tree,
         207,
         {}},
        {"whole_tree_listing", WalkKind::reading, "PROPFIND", "/dav/", whole_tree, 503, {}},
        {"one_level_listing", WalkKind::reading, "PROPFIND", "/dav/", {{"Depth", "1"}}, 207, {}},
        // Finding and searching never make a removal refuse.
        {"delete_while_reads_walk", WalkKind::reading, "DELETE", "/dav/d", {}, 204, {{"d", kGone}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_root();
        write_file(root() / "f", "F");
        fs::create_directories(root() / "d" / "sub");
        write_file(root() / "d" / "sub" / "y", "Y");
        RawResponse r;
        {
            std::vector<content::WalkSlot> taken;
            while (auto slot = content::WalkSlot::try_take(c.taken))
                taken.push_back(std::move(*slot));
            EXPECT_EQ(taken.size(), content::kWalksAtOnce);
            r = send(c.method, c.target, c.headers);
        }
        EXPECT_EQ(r.status, c.status);
        if (c.status == 503) {
            EXPECT_EQ(r.field("retry-after"), "1");
        }
        expect_tree(c.after);
    }
    // Every place is free again once the answers are out.
    for (WalkKind kind : {WalkKind::reading, WalkKind::changing}) {
        std::vector<content::WalkSlot> all;
        while (auto slot = content::WalkSlot::try_take(kind)) all.push_back(std::move(*slot));
        EXPECT_EQ(all.size(), content::kWalksAtOnce);
    }
}

}  // namespace
}  // namespace orvi::test
