// PATCH over a real socket: a partial update either lands whole or leaves the
// file byte for byte as it was (contents, size, inode, modification time),
// with no staging file left behind, whatever way the body goes wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "support/open_descriptors.hpp"
#include "support/server_fixture.hpp"
#include "webdav/etag.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// One chunk holding all of `data`, then the last chunk.
std::string chunked(std::string_view data) {
    return chunked_body(data, std::max<std::size_t>(data.size(), 1));
}

// Everything about a file that a failed PATCH must not change.
struct Snapshot {
    std::string contents;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};

    static Snapshot of(const fs::path& p) {
        Snapshot s;
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        s.contents = read_file(p);
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
        return s;
    }
};

void expect_unchanged(const Snapshot& before, const fs::path& p) {
    const Snapshot after = Snapshot::of(p);
    EXPECT_EQ(after.size, before.size);
    EXPECT_TRUE(after.contents == before.contents) << "contents changed";
    EXPECT_EQ(after.ino, before.ino);
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
}

class DavPatch : public GuestDavFixture {
protected:
    fs::path file() const { return root() / "p.bin"; }

    // The target is the only name in the directory, and the server holds
    // nothing open beneath it (an unnamed staging file would show here).
    void expect_nothing_left() {
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"p.bin"});
        EXPECT_EQ(await_descriptors(root().string() + "/", 0), 0);
    }
};

Headers patch_fields(std::string range, Headers more = {}) {
    Headers h = {{"Content-Type", "application/x-sabredav-partialupdate"},
                 {"X-Update-Range", std::move(range)}};
    h.insert(h.end(), more.begin(), more.end());
    return h;
}

TEST_F(DavPatch, AFailedPatchChangesNothing) {
    const std::string original = random_bytes(3 * MiB, 7);
    const Headers te = {{"Transfer-Encoding", "chunked"}};
    struct Case {
        const char* name;
        Headers fields;
        std::string wire_body;    // as sent, framing included
        bool half_close = false;  // the client stops sending after wire_body
        int status;
    };
    const Case cases[] = {
        {"chunked_longer_than_closed_range", patch_fields("bytes=0-3", te), chunked("abcdefgh"),
         false, 416},
        // The first write block fits the range; the excess comes after it.
        {"chunked_longer_than_large_closed_range", patch_fields("bytes=0-1048575", te),
         chunked(random_bytes(MiB + MiB / 2, 8)), false, 416},
        {"chunked_shorter_than_closed_range", patch_fields("bytes=0-9", te), chunked("abc"), false,
         416},
        {"content_length_longer_than_range", patch_fields("bytes=0-3", {{"Content-Length", "8"}}),
         "abcdefgh", false, 416},
        {"cut_after_two_write_blocks",
         patch_fields("bytes=0-", {{"Content-Length", std::to_string(3 * MiB)}}),
         random_bytes(2 * MiB + MiB / 2, 9), true, 400},
        {"append_cut_off", patch_fields("append", te),
         "200000\r\n" + random_bytes(MiB + MiB / 2, 10), true, 400},
        {"small_body_cut_off", patch_fields("bytes=10-", {{"Content-Length", "100"}}), "only part",
         true, 400},
        {"chunked_ends_before_expected_length",
         patch_fields("append",
                      {{"Transfer-Encoding", "chunked"}, {"X-Expected-Entity-Length", "10"}}),
         chunked("abc"), false, 400},
        {"stale_if_match", patch_fields("bytes=0-3", {{"If-Match", "\"0-0-0\""}}), "abcd", false,
         412},
        {"start_beyond_end", patch_fields("bytes=4000000-", te),
         chunked(random_bytes(100 * KiB, 11)), false, 416},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), original);
        const Snapshot before = Snapshot::of(file());
        Client client = connect();
        client.send(make_request("PATCH", "/dav/p.bin", c.fields) + c.wire_body);
        if (c.half_close) client.shutdown_write();
        EXPECT_EQ(client.read_response().status, c.status);
        expect_unchanged(before, file());
        expect_nothing_left();
    }
}

TEST_F(DavPatch, EachRangeFormApplies) {
    const std::string original = random_bytes(3 * MiB, 12);
    struct Case {
        const char* name;
        std::string range;
        std::size_t offset;  // where the body lands
        std::size_t length;
        bool chunked;
    };
    const Case cases[] = {
        {"closed_in_memory", "bytes=5-14", 5, 10, false},
        {"closed_beyond_memory", "bytes=1000-103399", 1000, 100 * KiB, false},
        {"closed_chunked_beyond_memory", "bytes=4096-2101247", 4096, 2 * MiB, true},
        {"from_extends_the_file", "bytes=2097152-", 2 * MiB, 2 * MiB + 3, true},
        {"from_the_end", "bytes=3145728-", 3 * MiB, 70 * KiB, false},
        {"suffix", "bytes=-200000", 3 * MiB - 200000, 200000, false},
        {"append_small_chunked", "append", 3 * MiB, 5, true},
        {"append_large", "append", 3 * MiB, MiB + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), original);
        const std::string body = random_bytes(c.length, unsigned(c.offset + c.length));
        std::string want = original;
        want.replace(c.offset, std::min(c.length, want.size() - c.offset), body);

        Headers fields = patch_fields(c.range);
        if (c.chunked) fields.emplace_back("Transfer-Encoding", "chunked");
        Client client = connect();
        client.send(c.chunked ? make_request("PATCH", "/dav/p.bin", fields) + chunked(body)
                              : make_request("PATCH", "/dav/p.bin", fields, body));
        RawResponse r = client.read_response();
        EXPECT_EQ(r.status, 204);
        const std::string now = read_file(file());
        EXPECT_EQ(now.size(), want.size());
        EXPECT_TRUE(now == want) << "contents differ";
        struct stat st {};
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        EXPECT_EQ(r.field("etag"), webdav::etag_header(st));
        expect_nothing_left();
    }
}

// The preconditions hold when the request arrives; the file changes while its
// body is still on the way (after the interim 100, before the body is sent).
TEST_F(DavPatch, AFileChangedWhileTheBodyArrivesIsCheckedAgain) {
    struct Case {
        const char* name;
        bool if_match;
        bool rename_over;  // a new file takes the name, else the file is rewritten
        int status;
        const char* after;
    };
    const Case cases[] = {
        {"rewritten_with_if_match", true, false, 412, "changed!"},
        {"replaced_with_if_match", true, true, 412, "changed!"},
        // Without a condition the patch goes to the file that holds the name
        // now, not to the one it replaced.
        {"replaced_without_condition", false, true, 204, "changed!tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file(), "0123456789");
        struct stat st {};
        ASSERT_EQ(::stat(file().c_str(), &st), 0);
        Headers fields =
            patch_fields("append", {{"Content-Length", "4"}, {"Expect", "100-continue"}});
        if (c.if_match) fields.emplace_back("If-Match", webdav::etag_header(st));

        Client client = connect();
        client.send(make_request("PATCH", "/dav/p.bin", fields));
        ASSERT_EQ(client.read_response().status, 100);
        if (c.rename_over) {
            write_file(root() / "new", "changed!");
            fs::rename(root() / "new", file());
        } else {
            write_file(file(), "changed!");
        }
        client.send("tail");
        EXPECT_EQ(client.read_response().status, c.status);
        EXPECT_EQ(read_file(file()), c.after);
        expect_nothing_left();
    }
}

}  // namespace
}  // namespace orvi::test
