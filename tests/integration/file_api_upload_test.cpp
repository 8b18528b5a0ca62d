// POST /api/upload: a file's raw bytes stored exactly, under the 512 MiB
// limit, named only once complete, never over a folder, and over a file
// only with replace=1.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <filesystem>

#include "file_actions_fixture.hpp"
#include "support/open_descriptors.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// 536,870,912 bytes. The limit itself is not refused as a declared length by these tests; the
// smallest length they expect to be refused is kLimit + 1.
constexpr std::uint64_t kLimit = std::uint64_t{512} << 20;
constexpr std::string_view kTooLarge = "File too large: the limit is 512 MiB";

class FileUpload : public FileActions {
protected:
    // The path is escaped as a whole, so callers pass plain names with spaces or non-ASCII
    // characters. Passing fields replaces the default headers entirely, so a caller that does so
    // must supply its own Content-Type.
    RawResponse upload(const std::string& path, std::string_view body, bool replace = false,
                       Headers fields = {{"Content-Type", "application/octet-stream"}}) {
        return post("upload", "?path=" + query_escape(path) + (replace ? "&replace=1" : ""), body,
                    std::move(fields));
    }
};

TEST_F(FileUpload, StoresTheBytesExactly) {
    // The explicit length of 10 is needed because the literal begins with a zero byte: without it
    // the string would end at once and be empty. The zero, 0xFF and CR LF bytes would reveal any
    // handling of the body as text or as lines.
    const std::string binary = std::string("\0\x01\xff\r\n\0tail", 10) + random_bytes(3 << 20, 7);
    fs::create_directory(root() / "日本 語");
    const struct {
        const char* name;
        std::string path;
        std::string bytes;
        bool chunked;
    } cases[] = {
        {"binary", "photo.bin", binary, false},
        {"chunked", "chunked.bin", binary, true},
        {"empty", "empty.txt", "", false},
        {"empty_chunked", "empty-chunked.txt", "", true},
        {"non_ascii", "日本 語/Grüße über.md", "grüße", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunked cases send the same kind of content without a declared length, and with
        // another content type, yet must give the same status and the same stored bytes.
        RawResponse r =
            c.chunked ? upload(c.path, chunked_body(c.bytes, 100'000), false,
                               {{"Transfer-Encoding", "chunked"}, {"Content-Type", "image/png"}})
                      : upload(c.path, c.bytes);
        expect_reason(r, 201, "Created");
        EXPECT_EQ(read_file(root() / c.path), c.bytes);
        // The header must carry the tag in double quotes, and the tag is computed from the file on
        // disk, so it has to describe what was actually stored.
        EXPECT_EQ(r.field("etag"), "\"" + entity_tag_of(root() / c.path) + "\"");
        // No permission may exceed owner read and write: 0600 passes, while 0644 leaves 0044 and
        // fails.
        EXPECT_EQ(mode_of(root() / c.path) & ~mode_t(0600), 0u);
    }
    // Nothing but the files: no temporary names beside them.
    EXPECT_EQ(names_in(root()), (std::vector<std::string>{"chunked.bin", "empty-chunked.txt",
                                                          "empty.txt", "photo.bin", "日本 語"}));
    EXPECT_EQ(names_in(root() / "日本 語"), std::vector<std::string>{"Grüße über.md"});
}

TEST_F(FileUpload, ReplaceOnlyWithReplaceKeepingTheMode) {
    write_file(root() / "doc.md", "old");
    // 0640 has a group bit that a newly uploaded file may not have, as the test above requires. A
    // replacement that lost the old mode would therefore show up as a difference.
    fs::permissions(root() / "doc.md", fs::perms(0640));
    expect_reason(upload("doc.md", "new"), 409, "Already exists");
    EXPECT_EQ(read_file(root() / "doc.md"), "old");

    // The same name now succeeds with 200 instead of 201, so a client can tell an overwrite from a
    // creation.
    RawResponse r = upload("doc.md", "new bytes", true);
    expect_reason(r, 200, "Replaced");
    EXPECT_EQ(read_file(root() / "doc.md"), "new bytes");
    EXPECT_EQ(mode_of(root() / "doc.md"), 0640u);
    EXPECT_EQ(r.field("etag"), "\"" + entity_tag_of(root() / "doc.md") + "\"");
    // replace=1 where nothing is yet simply creates.
    expect_reason(upload("fresh.md", "fresh", true), 201, "Created");
    EXPECT_EQ(names_in(root()), (std::vector<std::string>{"doc.md", "fresh.md"}));
}

TEST_F(FileUpload, RefusalsComeBeforeTheBody) {
    TempDir outside{"orvi-file-actions-outside"};
    write_file(outside.path() / "secret.txt", "secret");
    fs::create_symlink(outside.path(), root() / "out-dir");
    // Unlike out-dir, this link is the last part of the path. With replace=1 a followed link would
    // overwrite secret.txt outside the root.
    fs::create_symlink(outside.path() / "secret.txt", root() / "out-file");
    fs::create_directory(root() / "folder");
    fs::create_symlink("folder", root() / "to-folder");
    write_file(root() / "file.md", "file");
    // The empty path names the root, itself a folder, so it gets the folder answer. replace=1
    // doesn't lift that refusal, nor does reaching the folder through a link; it matters only
    // where a file holds the name.
    const struct {
        const char* query;
        int status;
        const char* reason;
    } cases[] = {
        {"", 409, "A folder with that name exists"},
        {"?replace=1", 409, "A folder with that name exists"},
        {"?path=folder&replace=1", 409, "A folder with that name exists"},
        {"?path=to-folder&replace=1", 409, "A folder with that name exists"},
        {"?path=file.md", 409, "Already exists"},
        {"?path=missing/new.md", 409, "Folder not found"},
        {"?path=file.md/new.md", 409, "Folder not found"},
        {"?path=out-dir/new.md", 400, "Invalid path"},
        {"?path=out-file&replace=1", 400, "Invalid path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Headers only: the answer comes before any byte of the body is
        // read, and asks for none (no 100 Continue).
        Client client = connect();
        // 1000 bytes are declared and none are sent, so a server that wanted the body first would
        // still be waiting for it.
        client.send(make_request(
            "POST", target("upload", c.query),
            {{"Host", host()}, {"Content-Length", "1000"}, {"Expect", "100-continue"}}));
        expect_reason(client.read_response(), c.status, c.reason);
    }
    EXPECT_EQ(names_in(root()),
              (std::vector<std::string>{"file.md", "folder", "out-dir", "out-file", "to-folder"}));
    // An upload aimed at a folder must not end up as a file inside it either.
    EXPECT_TRUE(fs::is_empty(root() / "folder"));
    EXPECT_EQ(read_file(root() / "file.md"), "file");
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(read_file(outside.path() / "secret.txt"), "secret");
}

TEST_F(FileUpload, ADeclaredLengthAboveTheLimitIsRefusedAtOnce) {
    write_file(root() / "doc.md", "old");
    for (const char* query : {"?path=big.bin", "?path=doc.md&replace=1"}) {
        SCOPED_TRACE(query);
        Client client = connect();
        // Only 11 of the declared 536,870,913 bytes are sent, so the refusal can rest on the
        // header alone.
        client.send(
            make_request("POST", target("upload", query),
                         {{"Host", host()}, {"Content-Length", std::to_string(kLimit + 1)}}) +
            "first bytes");
        expect_reason(client.read_response(), 413, kTooLarge);
    }
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
    EXPECT_EQ(read_file(root() / "doc.md"), "old");
}

// Without a declared length the limit is found on the way: refused, and
// nothing left behind, neither the new file nor a temporary one.
TEST_F(FileUpload, AChunkedBodyGrowingBeyondTheLimitLeavesNothing) {
    write_file(root() / "doc.md", "old");
    // The block is 1,048,576 bytes, which is 100000 in hexadecimal, the size written in the chunk
    // header below. The two must change together or the framing breaks.
    const std::string block(1 << 20, 'x');
    const std::string chunk = "100000\r\n" + block + "\r\n";
    for (const char* query : {"?path=big.bin", "?path=doc.md&replace=1"}) {
        SCOPED_TRACE(query);
        Client client = connect();
        client.send(make_request("POST", target("upload", query),
                                 {{"Host", host()}, {"Transfer-Encoding", "chunked"}}));
        bool answered = false;
        try {
            // Because the bound is inclusive, up to 513 blocks of 1 MiB go out: 512 reach the
            // limit exactly and the last one passes it. An early answer ends the loop sooner.
            for (std::uint64_t sent = 0; sent <= kLimit && !answered; sent += block.size()) {
                client.send(chunk);
                // A timeout of zero makes poll return at once, so sending isn't slowed; a result
                // of 1 means the socket has something to report, normally the response.
                pollfd p{client.fd(), POLLIN, 0};
                answered = ::poll(&p, 1, 0) == 1;
            }
            // One more byte and then the zero-length chunk that ends the body, so the request is
            // complete even if no answer has come yet.
            client.send("1\r\nx\r\n0\r\n\r\n");
        } catch (const std::system_error&) {
            // The server stopped reading once it had answered.
        }
        expect_reason(client.read_response(), 413, kTooLarge);
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
    }
    EXPECT_EQ(read_file(root() / "doc.md"), "old");
}

TEST_F(FileUpload, ABodyCutShortLeavesNothing) {
    write_file(root() / "doc.md", "old");
    for (const char* query : {"?path=new.md", "?path=doc.md&replace=1"}) {
        SCOPED_TRACE(query);
        // Taken before connecting, as the baseline for the counts below. It is read anew for each
        // query.
        const int sockets = open_descriptors("socket:");
        {
            Client client = connect();
            client.send(make_request("POST", target("upload", query),
                                     {{"Host", host()}, {"Content-Length", "100000"}}) +
                        "0123456789");
            // The two extra sockets are the client's end and the server's accepted end, both open
            // in this process. Waiting for them makes sure the server has taken the connection
            // before the client drops it.
            ASSERT_EQ(await_descriptors("socket:", sockets + 2), sockets + 2);
        }  // closed with most of the body still due
        // Once the count is back at the baseline, the server has closed its end too. Looking at
        // the folder earlier could catch the upload while it is still being handled.
        EXPECT_EQ(await_descriptors("socket:", sockets), sockets);
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
        EXPECT_EQ(read_file(root() / "doc.md"), "old");
    }
    // A chunked body that ends without its last chunk is incomplete too.
    Client client = connect();
    // The chunk itself is whole: "a" is hexadecimal for its 10 bytes. What is absent is the
    // closing "0" chunk, so only the framing tells that more was due.
    client.send(make_request("POST", target("upload", "?path=new.md"),
                             {{"Host", host()}, {"Transfer-Encoding", "chunked"}}) +
                "a\r\n0123456789\r\n");
    // Closes the sending direction only: the server sees the end of input, while the client can
    // still read the answer. The full close in the loop above leaves no response to check.
    client.shutdown_write();
    expect_reason(client.read_response(), 400, "Incomplete request body");
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
}

}  // namespace
}  // namespace orvi::test
