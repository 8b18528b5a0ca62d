// GET, HEAD, PUT and PATCH of the WebDAV service over a real socket: the
// fields and bodies clients see, conditionals and ranges, and uploads that
// either land whole or leave the old file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "http/http_date.hpp"
#include "support/open_descriptors.hpp"
#include "support/scoped_umask.hpp"
#include "support/server_fixture.hpp"
#include "webdav/etag.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// Follows links, so for a link this is the status of its target. If stat fails, the test is marked
// as failed and a zeroed struct is returned. The word struct is needed in the type because a
// function of the same name hides it.
struct stat status_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

class DavFileTransfer : public GuestDavFixture {
protected:
    // The fields every answer for a file carries, checked against the file.
    void expect_file_fields(const RawResponse& r, const fs::path& file, std::string_view type) {
        // The expected values are computed from the file as it is now, so a test must not change
        // the file between the answer and this call. Tag and date go through the service's own
        // helpers: what is checked is that they describe this file, not how they are written.
        const struct stat st = status_of(file);
        EXPECT_EQ(r.field("content-type"), type);
        EXPECT_EQ(r.field("etag"), webdav::etag_header(st));
        EXPECT_EQ(r.field("last-modified"), http::format_http_date(st.st_mtime));
        EXPECT_EQ(r.field("accept-ranges"), "bytes");
    }
};

// --- GET and HEAD ---

TEST_F(DavFileTransfer, GetSendsTheFileWithItsValidators) {
    write_file(root() / "notes.txt", "hello world");
    RawResponse r = send("GET", "/dav/notes.txt");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello world");
    EXPECT_EQ(r.field("content-length"), "11");
    expect_file_fields(r, root() / "notes.txt", "text/plain");
}

// The two requests go out together, so the second answer directly follows the first on the wire
// and must agree with it about the tag.
TEST_F(DavFileTransfer, HeadHasTheFieldsOfGetAndNoBody) {
    write_file(root() / "page.html", "<p>hi</p>");
    // On one connection: a HEAD that sent body bytes would spoil the next answer.
    Client c = connect();
    c.send(make_request("HEAD", "/dav/page.html") + make_request("GET", "/dav/page.html"));
    // The argument tells the reader that this answers a HEAD: content-length says 9, yet no body
    // follows, and waiting for nine bytes would swallow the start of the next answer.
    RawResponse head = c.read_response(true);
    RawResponse get = c.read_response();
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.field("content-length"), "9");
    expect_file_fields(head, root() / "page.html", "text/html");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body, "<p>hi</p>");
    EXPECT_EQ(get.field("etag"), head.field("etag"));
}

TEST_F(DavFileTransfer, EmptyFile) {
    write_file(root() / "empty.bin", "");
    RawResponse r = send("GET", "/dav/empty.bin");
    EXPECT_EQ(r.status, 200);
    // The length is sent even when it is zero, so the client knows that the answer is complete.
    EXPECT_EQ(r.field("content-length"), "0");
    EXPECT_EQ(r.field("content-type"), "application/octet-stream");
}

TEST_F(DavFileTransfer, WhatIsNotAFile) {
    fs::create_directory(root() / "dir");
    fs::create_directory(root() / "a dir");
    // Opening a pipe for reading normally blocks until somebody writes to it; the request must be
    // answered with 405 instead of hanging.
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        int status;
        const char* location;  // "" for none
    };
    // A directory without its slash is redirected, and the location keeps the name encoded as %20.
    // A missing parent is a plain 404 here, where a PUT would get 409. The probe path is answered
    // with 200 only for GET and only with the slash.
    const Case cases[] = {
        {"directory_without_slash", "GET", "/dav/dir", 302, "/dav/dir/"},
        {"encoded_name", "GET", "/dav/a%20dir", 302, "/dav/a%20dir/"},
        {"root_without_slash", "GET", "/dav", 302, "/dav/"},
        {"head_directory", "HEAD", "/dav/dir", 302, "/dav/dir/"},
        {"missing", "GET", "/dav/missing.txt", 404, ""},
        {"missing_parent", "GET", "/dav/nodir/x", 404, ""},
        {"fifo", "GET", "/dav/pipe", 405, ""},
        // Probed by some clients; answered without looking at the disk.
        {"probe_path", "GET", "/dav/remote.php/webdav/", 200, ""},
        {"probe_path_head", "HEAD", "/dav/remote.php/webdav/", 404, ""},
        {"probe_path_without_slash", "GET", "/dav/remote.php/webdav", 404, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send(c.method, c.target);
        EXPECT_EQ(r.status, c.status);
        // An absent location counts as "", so the rows for which none is expected need no separate
        // check.
        EXPECT_EQ(r.field("location").value_or(""), c.location);
        EXPECT_EQ(r.body, "");
        if (std::string_view(c.method) == "GET") {
            EXPECT_EQ(r.field("content-length"), "0");
        }
    }
    EXPECT_EQ(send("GET", "/dav/remote.php/webdav/").field("accept-ranges"), "bytes");
}

TEST_F(DavFileTransfer, DirectoryWithSlashIsRefusedAndTheConnectionCloses) {
    fs::create_directory(root() / "dir");
    for (const char* target : {"/dav/dir/", "/dav/"}) {
        SCOPED_TRACE(target);
        // Each target needs its own connection, since the answer ends it.
        Client c = connect();
        c.send(make_request("GET", target));
        RawResponse r = c.read_response();
        EXPECT_EQ(r.status, 405);
        EXPECT_EQ(r.field("content-length"), "0");
        EXPECT_EQ(r.field("connection"), "close");
        // The field only announces the close; this checks that the server really does it.
        EXPECT_TRUE(c.peer_closed());
    }
}

TEST_F(DavFileTransfer, SymbolicLinks) {
    TempDir outside;
    write_file(outside.path() / "secret", "secret");
    write_file(root() / "real.txt", "inside");
    fs::create_directory(root() / "sub");
    // The target is relative to the directory of the link, so from sub it leads to real.txt in the
    // root and stays inside.
    fs::create_symlink("../real.txt", root() / "sub" / "link.txt");
    fs::create_symlink(outside.path() / "secret", root() / "out");
    // Climbs further than the temporary directory is deep. At the top of the file system ".."
    // stays where it is, so the link ends at /etc/passwd.
    fs::create_symlink("../../../../../../../../../../etc/passwd", root() / "up");

    RawResponse in = send("GET", "/dav/sub/link.txt");
    EXPECT_EQ(in.status, 200);
    EXPECT_EQ(in.body, "inside");
    // The validators must be those of the file the link leads to, not of the link.
    expect_file_fields(in, root() / "real.txt", "text/plain");
    // A link that leaves the root is answered with 403, whether its target is absolute as here or
    // relative as in the next line.
    EXPECT_EQ(send("GET", "/dav/out").status, 403);
    EXPECT_EQ(send("GET", "/dav/up").status, 403);
}

// --- conditionals ---

TEST_F(DavFileTransfer, Preconditions) {
    write_file(root() / "f.txt", "0123456789");
    const struct stat st = status_of(root() / "f.txt");
    const std::string etag = webdav::etag_header(st);
    const std::string modified = http::format_http_date(st.st_mtime);
    // HTTP dates count whole seconds; a minute is far enough that rounding cannot make the two
    // dates equal.
    const std::string earlier = http::format_http_date(st.st_mtime - 60);
    struct Case {
        const char* name;
        const char* method;
        Headers fields;
        int status;
    };
    // If-None-Match also accepts the weak form of a tag, while If-Match does not and fails with
    // 412. If-Match is judged before If-None-Match, and If-None-Match makes If-Modified-Since
    // irrelevant. A date equal to the file's own counts as not modified, hence 304 in one case and
    // 200 in the other. A date that cannot be parsed is ignored.
    const Case cases[] = {
        {"none_match_same", "GET", {{"If-None-Match", etag}}, 304},
        {"none_match_in_list", "GET", {{"If-None-Match", "\"zz\", " + etag}}, 304},
        {"none_match_weak", "GET", {{"If-None-Match", "W/" + etag}}, 304},
        {"none_match_star", "HEAD", {{"If-None-Match", "*"}}, 304},
        {"none_match_other", "GET", {{"If-None-Match", "\"zz\""}}, 200},
        {"modified_since_same", "GET", {{"If-Modified-Since", modified}}, 304},
        {"modified_since_earlier", "GET", {{"If-Modified-Since", earlier}}, 200},
        {"modified_since_unparsable", "GET", {{"If-Modified-Since", "last week"}}, 200},
        {"none_match_beats_modified_since",
         "GET",
         {{"If-None-Match", "\"zz\""}, {"If-Modified-Since", modified}},
         200},
        {"match_same", "GET", {{"If-Match", etag}}, 200},
        {"match_other", "GET", {{"If-Match", "\"zz\""}}, 412},
        {"match_weak", "GET", {{"If-Match", "W/" + etag}}, 412},
        {"match_fails_before_none_match",
         "GET",
         {{"If-Match", "\"zz\""}, {"If-None-Match", etag}},
         412},
        {"unmodified_since_earlier", "GET", {{"If-Unmodified-Since", earlier}}, 412},
        {"unmodified_since_same", "GET", {{"If-Unmodified-Since", modified}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send(c.method, "/dav/f.txt", c.fields);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 304) {
            // RFC 7232 4.1: the validators come along, the body does not.
            EXPECT_EQ(r.field("etag"), etag);
            EXPECT_EQ(r.field("last-modified"), modified);
            // A length on an answer without a body could be taken by a client for the length of
            // the file, so none may be present.
            EXPECT_FALSE(r.field("content-length"));
        }
        if (c.status == 412) {
            EXPECT_EQ(r.field("content-length"), "0");
        }
        if (c.status == 200 && std::string_view(c.method) == "GET") {
            EXPECT_EQ(r.body, "0123456789");
        }
    }
}

// --- ranges ---

TEST_F(DavFileTransfer, Ranges) {
    // Each digit equals its own offset, so an expected body can be read directly as the range.
    write_file(root() / "f.txt", "0123456789");
    const std::string etag = webdav::etag_header(status_of(root() / "f.txt"));
    struct Case {
        const char* name;
        Headers fields;
        int status;
        const char* content_range;  // "" for none
        const char* body;
    };
    // A range that is valid but selects nothing gives 416: bytes=10- starts one past the last
    // offset, 9. One that is invalid, such as 4-2, is ignored and the whole file is sent. A suffix
    // of 3 starts at 10 - 3 = 7. When only one of two ranges can be met, the answer is an ordinary
    // single range. If-Range must match, or the Range field has no effect.
    const Case cases[] = {
        {"closed", {{"Range", "bytes=2-4"}}, 206, "bytes 2-4/10", "234"},
        {"open", {{"Range", "bytes=7-"}}, 206, "bytes 7-9/10", "789"},
        {"suffix", {{"Range", "bytes=-3"}}, 206, "bytes 7-9/10", "789"},
        {"clamped", {{"Range", "bytes=8-100"}}, 206, "bytes 8-9/10", "89"},
        {"one_of_two_satisfiable", {{"Range", "bytes=50-60,0-0"}}, 206, "bytes 0-0/10", "0"},
        {"beyond_end", {{"Range", "bytes=10-"}}, 416, "bytes */10", ""},
        {"suffix_zero", {{"Range", "bytes=-0"}}, 416, "bytes */10", ""},
        {"invalid_syntax_ignored", {{"Range", "bytes=4-2"}}, 200, "", "0123456789"},
        {"other_unit_ignored", {{"Range", "lines=1-2"}}, 200, "", "0123456789"},
        {"if_range_tag_matches",
         {{"Range", "bytes=0-1"}, {"If-Range", etag}},
         206,
         "bytes 0-1/10",
         "01"},
        {"if_range_tag_differs",
         {{"Range", "bytes=0-1"}, {"If-Range", "\"zz\""}},
         200,
         "",
         "0123456789"},
        {"if_range_old_date",
         {{"Range", "bytes=0-1"}, {"If-Range", "Sun, 06 Nov 1994 08:49:37 GMT"}},
         200,
         "",
         "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send("GET", "/dav/f.txt", c.fields);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.field("content-range").value_or(""), c.content_range);
        EXPECT_EQ(r.body, c.body);
        if (c.status == 206) {
            EXPECT_EQ(r.field("content-type"), "text/plain");
            EXPECT_EQ(r.field("etag"), etag);
        }
    }
    // A HEAD is not a ranged request.
    RawResponse head = send("HEAD", "/dav/f.txt", {{"Range", "bytes=2-4"}});
    // The Range field is ignored, so the length is that of the whole file and not 3.
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.field("content-length"), "10");
}

TEST_F(DavFileTransfer, SeveralRangesMakeAMultipartBody) {
    write_file(root() / "f.txt", "0123456789");
    RawResponse r = send("GET", "/dav/f.txt", {{"Range", "bytes=0-1,5-7,-1"}});
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.field("content-type"), "multipart/byteranges; boundary=BOUNDARY");
    // With several ranges each part carries its own Content-Range, and the answer as a whole has
    // none.
    EXPECT_FALSE(r.field("content-range"));
    // The lines inside the body end in a bare newline, and the comparison is exact. The suffix -1
    // becomes 9-9.
    const std::string expected =
        "\n--BOUNDARY\nContent-Range: bytes 0-1/10\nContent-Type: text/plain\n\n01"
        "\n--BOUNDARY\nContent-Range: bytes 5-7/10\nContent-Type: text/plain\n\n567"
        "\n--BOUNDARY\nContent-Range: bytes 9-9/10\nContent-Type: text/plain\n\n9"
        "\n--BOUNDARY--\n";
    EXPECT_EQ(r.body, expected);
    // The length covers the part headers too: three headers of 66 bytes, 6 bytes of data and 14
    // bytes for the closing line make 218.
    EXPECT_EQ(r.field("content-length"), std::to_string(expected.size()));
}

TEST_F(DavFileTransfer, MultipartPartsLargerThanOneReadBlock) {
    // Parts that straddle the blocks the body is read in, overlapping ones too.
    const std::string data = random_bytes(3 * 1024 * 1024, 1);
    write_file(root() / "big.bin", data);
    // First and last offset, both inclusive. The second range lies wholly inside the first and
    // must still be sent as a part of its own, not merged; the third runs to the end of the file.
    const std::pair<std::size_t, std::size_t> ranges[] = {
        {0, 1500000}, {1400000, 1400009}, {2000000, data.size() - 1}};
    // Built by hand from the data. A part holds last - first + 1 bytes, so 1400000-1400009 gives
    // 10.
    std::string expected;
    for (auto [first, last] : ranges)
        expected += "\n--BOUNDARY\nContent-Range: bytes " + std::to_string(first) + "-" +
                    std::to_string(last) + "/" + std::to_string(data.size()) +
                    "\nContent-Type: application/octet-stream\n\n" +
                    data.substr(first, last - first + 1);
    expected += "\n--BOUNDARY--\n";
    RawResponse r =
        send("GET", "/dav/big.bin", {{"Range", "bytes=0-1500000,1400000-1400009,2000000-"}});
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.body.size(), expected.size());
    // Compared as a boolean so that a failure does not print megabytes; the size check before it
    // gives the first hint.
    EXPECT_TRUE(r.body == expected);
}

// --- PUT ---

TEST_F(DavFileTransfer, PutCreatesAFileOwnerOnly) {
    // With a mask of 0 no permission bits are taken away, so the 0600 checked below cannot be a
    // product of the environment.
    ScopedUmask mask(0);
    RawResponse r = send("PUT", "/dav/new.txt", {}, "fresh");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(read_file(root() / "new.txt"), "fresh");
    const struct stat st = status_of(root() / "new.txt");
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(r.field("etag"), webdav::etag_header(st));
    // The new file must be the only entry: nothing used during the upload may stay behind.
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"new.txt"});
}

TEST_F(DavFileTransfer, PutReplacesContentsAndKeepsTheMode) {
    // Longer than the new contents, so a file that was overwritten in place without being cut
    // would show its old tail.
    write_file(root() / "old.txt", "a much longer old content");
    // Set explicitly because the mode at creation depends on the umask. It differs from the 0600
    // of a new file, so the later check proves that the old mode was carried over.
    ASSERT_EQ(::chmod((root() / "old.txt").c_str(), 0644), 0);
    RawResponse r = send("PUT", "/dav/old.txt", {}, "new");
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(read_file(root() / "old.txt"), "new");
    EXPECT_EQ(status_of(root() / "old.txt").st_mode & 0777, 0644u);
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"old.txt"});
    EXPECT_EQ(send("GET", "/dav/old.txt").body, "new");
}

TEST_F(DavFileTransfer, PutThroughALinkReplacesTheLink) {
    write_file(root() / "target.txt", "target");
    fs::create_symlink("target.txt", root() / "link.txt");
    EXPECT_EQ(send("PUT", "/dav/link.txt", {}, "via link").status, 204);
    // Reading follows links, so this line alone would also pass if the target had been written;
    // the next two tell the cases apart.
    EXPECT_EQ(read_file(root() / "link.txt"), "via link");
    EXPECT_EQ(read_file(root() / "target.txt"), "target");
    EXPECT_FALSE(fs::is_symlink(root() / "link.txt"));
}

TEST_F(DavFileTransfer, PutRefusals) {
    fs::create_directory(root() / "dir");
    write_file(root() / "file.txt", "keep");
    TempDir outside;
    fs::create_symlink(outside.path(), root() / "out");
    // Used twice: in the table as a tag for a file that does not exist, and after the loop for
    // file.txt, where it still holds because none of the refused uploads changed it.
    const std::string etag = webdav::etag_header(status_of(root() / "file.txt"));
    struct Case {
        const char* name;
        const char* target;
        Headers fields;
        int status;
    };
    // A parent that is missing or is not a directory gives 409, one reached through a link that
    // leads out gives 403, and a failed condition gives 412. If-Match on a missing file also
    // fails, whatever the tag.
    const Case cases[] = {
        {"onto_directory", "/dav/dir", {}, 405},
        {"trailing_slash", "/dav/new/", {}, 405},
        {"root", "/dav/", {}, 405},
        {"missing_parent", "/dav/nodir/x.txt", {}, 409},
        {"parent_is_a_file", "/dav/file.txt/x.txt", {}, 409},
        {"parent_leads_outside", "/dav/out/x.txt", {}, 403},
        {"none_match_star_on_existing", "/dav/file.txt", {{"If-None-Match", "*"}}, 412},
        {"match_other", "/dav/file.txt", {{"If-Match", "\"zz\""}}, 412},
        {"partial_put", "/dav/file.txt", {{"Content-Range", "bytes 0-3/4"}}, 400},
        {"match_on_missing", "/dav/absent.txt", {{"If-Match", etag}}, 412},
        {"expected_length_not_a_number",
         "/dav/file.txt",
         {{"Transfer-Encoding", "chunked"}, {"X-Expected-Entity-Length", "ten"}},
         400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looks only at the first field of a row, so a chunked row has to list Transfer-Encoding
        // first to get a body in chunk format.
        const bool chunked = !c.fields.empty() && c.fields.front().first == "Transfer-Encoding";
        RawResponse r =
            send("PUT", c.target, c.fields, chunked ? "4\r\ndata\r\n0\r\n\r\n" : "data");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.field("content-length"), "0");
    }
    EXPECT_EQ(read_file(root() / "file.txt"), "keep");
    // No row may have created an entry, not even a temporary one; the next two checks cover the
    // two directories an upload was aimed at.
    EXPECT_EQ(names_in(root()), (std::vector<std::string>{"dir", "file.txt", "out"}));
    EXPECT_TRUE(fs::is_empty(root() / "dir"));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    // Conditions that hold let the upload through.
    EXPECT_EQ(send("PUT", "/dav/file.txt", {{"If-Match", etag}}, "next").status, 204);
    EXPECT_EQ(send("PUT", "/dav/brand-new.txt", {{"If-None-Match", "*"}}, "x").status, 201);
}

TEST_F(DavFileTransfer, FinderChunkedPutWithoutContentLength) {
    // Two chunks of 5 and 6 bytes, 11 in all, which is the length announced in the first request.
    const std::string chunked = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
    RawResponse r =
        send("PUT", "/dav/chunked.txt",
             {{"Transfer-Encoding", "chunked"}, {"X-Expected-Entity-Length", "11"}}, chunked);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(read_file(root() / "chunked.txt"), "hello world");

    // A body that ends before the length announced is incomplete: nothing changes.
    r = send("PUT", "/dav/chunked.txt",
             {{"Transfer-Encoding", "chunked"}, {"X-Expected-Entity-Length", "20"}}, chunked);
    // The chunks end correctly after 11 bytes, but 20 were announced, so the upload is refused
    // although the transfer itself was complete.
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(read_file(root() / "chunked.txt"), "hello world");
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"chunked.txt"});

    // Without any announced length, whatever arrives is the file.
    r = send("PUT", "/dav/plain-chunked.txt", {{"Transfer-Encoding", "chunked"}}, chunked);
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(read_file(root() / "plain-chunked.txt"), "hello world");
}

TEST_F(DavFileTransfer, PutWithExpectContinue) {
    Client c = connect();
    // Only the header goes out here; the nine bytes announced are held back until the server has
    // asked for them.
    c.send(make_request("PUT", "/dav/continued.txt",
                        {{"Content-Length", "9"}, {"Expect", "100-continue"}}));
    // Must be read before the body is sent. The interim answer and the final one arrive on the
    // same connection, in this order.
    RawResponse interim = c.read_response();
    EXPECT_EQ(interim.status, 100);
    c.send("continued");
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(read_file(root() / "continued.txt"), "continued");
}

TEST_F(DavFileTransfer, LargePutAndGetRoundTrip) {
    // 5,000,017 bytes: an odd size, so the last block read or written is a partial one.
    const std::string data = random_bytes(5 * 1000 * 1000 + 17, 2);
    RawResponse put = send("PUT", "/dav/big.bin", {}, data);
    EXPECT_EQ(put.status, 201);
    RawResponse get = send("GET", "/dav/big.bin");
    EXPECT_EQ(get.status, 200);
    EXPECT_EQ(get.body.size(), data.size());
    EXPECT_TRUE(get.body == data);

    // A range from the middle of it comes from the same bytes.
    RawResponse part = send("GET", "/dav/big.bin", {{"Range", "bytes=3000000-3999999"}});
    EXPECT_EQ(part.status, 206);
    // Both ends of a range are inclusive, so 3000000-3999999 is exactly 1,000,000 bytes.
    EXPECT_TRUE(part.body == data.substr(3000000, 1000000));
}

TEST_F(DavFileTransfer, CutUploadKeepsOldFile) {
    write_file(root() / "doc.txt", "old contents");
    const std::string data = random_bytes(4 * 1024 * 1024, 3);
    // Taken before connecting, as the level to which the number of open sockets must return.
    const int sockets = open_descriptors("socket:");
    {
        Client c = connect();
        c.send(
            make_request("PUT", "/dav/doc.txt", {{"Content-Length", std::to_string(data.size())}}));
        // The header promised 4 MiB and only 2 MiB follow. The client then goes out of scope,
        // which closes the connection in the middle of the body.
        c.send(std::string_view(data).substr(0, data.size() / 2));
    }  // closed with half the body sent

    // The server lets go of its upload file and the connection once it notices.
    EXPECT_EQ(await_descriptors(root().string() + "/", 0), 0);
    EXPECT_EQ(await_descriptors("socket:", sockets), sockets);
    EXPECT_EQ(read_file(root() / "doc.txt"), "old contents");
    // The partial upload must leave no file of its own next to the old one.
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.txt"});
    EXPECT_EQ(send("GET", "/dav/doc.txt").body, "old contents");
}

// --- PATCH ---

TEST_F(DavFileTransfer, PartialUpdates) {
    constexpr std::string_view kType = "application/x-sabredav-partialupdate";
    struct Case {
        const char* name;
        Headers fields;
        const char* body;
        int status;
        const char* after;
    };
    // On ten bytes, bytes=8- with four bytes of body writes offsets 8 to 11 and lets the file grow
    // to 12. bytes=10- starts exactly at the end and so appends, while 11- would leave a gap and
    // gives 416. A suffix of 3 starts at 7; one of 11 would start before the file. A closed range
    // needs a body of its own length: 2-4 takes three bytes, not two. A range that cannot be
    // parsed, or none, gives 400.
    const Case cases[] = {
        {"append", {{"X-Update-Range", "append"}}, "ab", 204, "0123456789ab"},
        {"closed", {{"X-Update-Range", "bytes=2-4"}}, "abc", 204, "01abc56789"},
        {"from", {{"X-Update-Range", "bytes=8-"}}, "abcd", 204, "01234567abcd"},
        {"from_the_end", {{"X-Update-Range", "bytes=10-"}}, "ab", 204, "0123456789ab"},
        {"suffix", {{"X-Update-Range", "bytes=-3"}}, "abc", 204, "0123456abc"},
        {"closed_length_mismatch", {{"X-Update-Range", "bytes=2-4"}}, "ab", 416, "0123456789"},
        {"start_beyond_end", {{"X-Update-Range", "bytes=11-"}}, "ab", 416, "0123456789"},
        {"suffix_longer_than_file", {{"X-Update-Range", "bytes=-11"}}, "ab", 416, "0123456789"},
        {"malformed", {{"X-Update-Range", "bytes=4-2"}}, "ab", 400, "0123456789"},
        {"no_range", {}, "ab", 400, "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for every row, since a successful update changes it.
        write_file(root() / "p.txt", "0123456789");
        Headers fields = c.fields;
        fields.emplace_back("Content-Type", kType);
        RawResponse r = send("PATCH", "/dav/p.txt", fields, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(read_file(root() / "p.txt"), c.after);
        if (c.status == 204) {
            // The tag must describe the file after the update, so that a client can use it for its
            // next condition.
            EXPECT_EQ(r.field("etag"), webdav::etag_header(status_of(root() / "p.txt")));
        }
    }
}

TEST_F(DavFileTransfer, PartialUpdateRefusals) {
    write_file(root() / "p.txt", "0123456789");
    fs::create_directory(root() / "dir");
    struct Case {
        const char* name;
        const char* target;
        const char* type;  // nullptr: no Content-Type
        int status;
    };
    // The type must match exactly; even an added parameter gives 415.
    const Case cases[] = {
        {"plain_text", "/dav/p.txt", "text/plain", 415},
        {"no_type", "/dav/p.txt", nullptr, 415},
        {"type_with_parameter", "/dav/p.txt", "application/x-sabredav-partialupdate; x=1", 415},
        {"missing_file", "/dav/none.txt", "application/x-sabredav-partialupdate", 404},
        {"directory", "/dav/dir", "application/x-sabredav-partialupdate", 405},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The range is valid in every row, so a refusal can only come from the type or the target.
        Headers fields = {{"X-Update-Range", "append"}};
        if (c.type) fields.emplace_back("Content-Type", c.type);
        EXPECT_EQ(send("PATCH", c.target, fields, "zz").status, c.status);
    }
    EXPECT_EQ(read_file(root() / "p.txt"), "0123456789");
    // Unlike PUT, a partial update does not create a missing file.
    EXPECT_FALSE(fs::exists(root() / "none.txt"));
}

TEST_F(DavFileTransfer, LargeAppendStreams) {
    // Four bytes that must still stand in front of the data after the append.
    write_file(root() / "log.bin", "head");
    // Five bytes more than 3 MiB, so the body does not end on a round block size.
    const std::string data = random_bytes(3 * 1024 * 1024 + 5, 4);
    RawResponse r = send(
        "PATCH", "/dav/log.bin",
        {{"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}},
        data);
    EXPECT_EQ(r.status, 204);
    // Covers both halves at once: the old start is kept and the whole body follows it in order.
    EXPECT_TRUE(read_file(root() / "log.bin") == "head" + data);
}

}  // namespace
}  // namespace orvi::test
