// COPY and MOVE between two names for the same data: links inside the root
// (and hard links) make one file or tree reachable by several URLs, and a
// transfer that cleared its destination first would destroy its source.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

class DavSameData : public GuestDavFixture {
protected:
    // dir/keep.txt  dir/sub/deep.txt  f.txt  other.txt  hard.txt (a hard
    // link of f.txt)  link -> dir  sublink -> dir/sub  flink -> f.txt
    // dangling -> gone.txt
    void reset() {
        clear_root();
        fs::create_directories(root() / "dir" / "sub");
        write_file(root() / "dir" / "keep.txt", "K");
        write_file(root() / "dir" / "sub" / "deep.txt", "D");
        write_file(root() / "f.txt", "F");
        write_file(root() / "other.txt", "O");
        fs::create_hard_link(root() / "f.txt", root() / "hard.txt");
        fs::create_symlink("dir", root() / "link");
        fs::create_symlink("dir/sub", root() / "sublink");
        fs::create_symlink("f.txt", root() / "flink");
        fs::create_symlink("gone.txt", root() / "dangling");
    }

    RawResponse transfer(const char* method, const char* from, const char* to) {
        return send(method, from, {{"Destination", url(to)}});
    }
};

// Everything the fixture holds, untouched.
const std::vector<TreeEntry> kUntouched = {
    {"dir/keep.txt", "K"}, {"dir/sub/deep.txt", "D"}, {"f.txt", "F"},
    {"hard.txt", "F"},     {"other.txt", "O"},        {"link", kLink},
    {"flink", kLink},      {"sublink", kLink},        {"dangling", kLink},
};

TEST_F(DavSameData, TransfersBetweenNamesOfTheSameDataAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        const char* method;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        // The same resource under two names.
        {"copy_link_onto_its_target", "COPY", "/dav/link/", "/dav/dir/"},
        {"copy_dir_onto_a_link_to_it", "COPY", "/dav/dir/", "/dav/link/"},
        {"copy_file_link_onto_its_target", "COPY", "/dav/flink", "/dav/f.txt"},
        {"move_file_link_onto_its_target", "MOVE", "/dav/flink", "/dav/f.txt"},
        {"move_file_onto_a_link_to_it", "MOVE", "/dav/f.txt", "/dav/flink"},
        {"move_onto_its_hard_link", "MOVE", "/dav/hard.txt", "/dav/f.txt"},
        {"copy_onto_its_hard_link", "COPY", "/dav/hard.txt", "/dav/f.txt"},
        // The source inside the destination.
        {"move_link_child_onto_the_links_target", "MOVE", "/dav/link/keep.txt", "/dav/dir/"},
        {"move_subtree_onto_a_link_to_its_parent", "MOVE", "/dav/dir/sub/", "/dav/link/"},
        {"copy_through_link_onto_the_parent", "COPY", "/dav/sublink/", "/dav/dir/"},
        {"copy_file_through_link_onto_its_dir", "COPY", "/dav/sublink/deep.txt", "/dav/dir/sub/"},
        // The destination inside the source.
        {"copy_dir_into_itself_through_a_link", "COPY", "/dav/dir/", "/dav/sublink/new/"},
        {"copy_link_into_its_target", "COPY", "/dav/link/", "/dav/dir/sub/new/"},
        {"move_dir_onto_its_child_through_a_link", "MOVE", "/dav/dir/", "/dav/sublink/"},
        // A link moved to the name it points at would point at itself.
        {"move_dangling_link_to_its_target_name", "MOVE", "/dav/dangling", "/dav/gone.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const RawResponse r = transfer(c.method, c.from, c.to);
        EXPECT_EQ(r.status, 403);
        expect_tree(kUntouched);
        expect_tree({{"gone.txt", kGone}, {"dir/sub/new", kGone}});
    }
}

TEST_F(DavSameData, TransfersOfLinksToOtherNamesStillWork) {
    struct Case {
        const char* name;
        const char* method;
        const char* from;
        const char* to;
        int status;
        std::vector<TreeEntry> after;
    };
    const std::vector<Case> cases = {
        // A move takes the link itself along; its target stays.
        {"move_link",
         "MOVE",
         "/dav/flink",
         "/dav/moved",
         201,
         {{"moved", kLink}, {"flink", kGone}, {"f.txt", "F"}}},
        {"move_dir_link",
         "MOVE",
         "/dav/link",
         "/dav/moved",
         201,
         {{"moved", kLink}, {"link", kGone}, {"dir/keep.txt", "K"}}},
        {"move_link_over_a_file",
         "MOVE",
         "/dav/flink",
         "/dav/other.txt",
         204,
         {{"other.txt", kLink}, {"f.txt", "F"}}},
        // A copy copies what the link leads to.
        {"copy_link",
         "COPY",
         "/dav/flink",
         "/dav/copy.txt",
         201,
         {{"copy.txt", "F"}, {"flink", kLink}}},
        {"copy_dir_link",
         "COPY",
         "/dav/link/",
         "/dav/copy/",
         201,
         {{"copy", kDir}, {"copy/keep.txt", "K"}, {"copy/sub/deep.txt", "D"}, {"link", kLink}}},
        // Replacing a file some link points at is an ordinary overwrite.
        {"move_over_a_links_target",
         "MOVE",
         "/dav/other.txt",
         "/dav/f.txt",
         204,
         {{"f.txt", "O"}, {"flink", kLink}, {"hard.txt", "F"}}},
        {"copy_within_through_links",
         "COPY",
         "/dav/link/keep.txt",
         "/dav/sublink/k.txt",
         201,
         {{"dir/sub/k.txt", "K"}, {"dir/keep.txt", "K"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const RawResponse r = transfer(c.method, c.from, c.to);
        EXPECT_EQ(r.status, c.status);
        expect_tree(c.after);
    }
}

}  // namespace
}  // namespace orvi::test
