// GET and HEAD /api/download: a file's bytes of any size, saved by the
// browser under the file's own name, never shown as a page of this origin.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_actions_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// Each file is asked for by GET and then by HEAD, and the two must agree on the name and size they
// announce.
TEST_F(FileActions, DownloadSendsTheBytesUnderTheFilesName) {
    // The explicit length of 10 keeps the leading NUL, where a plain C string would end at once.
    // NUL, 0xff, markup and a CRLF must all come back unaltered.
    const std::string binary = std::string("\0\xff<html>\r\n", 10) + random_bytes(200'000, 3);
    // Above the 16 MiB the editor may load: a download has no limit.
    const std::string large = random_bytes((17 << 20) + 5, 11);
    fs::create_directory(root() / "日本 語");
    const struct {
        const char* path;
        std::string bytes;
        // Two forms of the last path component. The plain one puts an underscore for each byte
        // beyond ASCII, so the two-byte ü and ß make "Grüße" into "Gr____e", and one for a quote
        // or backslash. The starred one percent-encodes the UTF-8 bytes.
        const char* disposition;
    } cases[] = {
        {"a b.txt", "plain", R"(attachment; filename="a b.txt"; filename*=UTF-8''a%20b.txt)"},
        {"page.html", binary, R"(attachment; filename="page.html"; filename*=UTF-8''page.html)"},
        {"日本 語/Grüße über.md", "grüße",
         R"(attachment; filename="Gr____e __ber.md"; filename*=UTF-8''Gr%C3%BC%C3%9Fe%20%C3%BCber.md)"},
        {"say \"hi\" \\ now.txt", "quoted",
         R"(attachment; filename="say _hi_ _ now.txt"; filename*=UTF-8''say%20%22hi%22%20%5C%20now.txt)"},
        {"large.bin", large, R"(attachment; filename="large.bin"; filename*=UTF-8''large.bin)"},
        {"empty", "", R"(attachment; filename="empty"; filename*=UTF-8''empty)"},
    };
    for (const auto& c : cases) write_file(root() / c.path, c.bytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string query = "?path=" + query_escape(c.path);
        RawResponse r = get("download", query);
        EXPECT_EQ(r.status, 200);
        // Compared inside EXPECT_TRUE so that a failure prints only the size, not 17 MiB of
        // binary.
        EXPECT_TRUE(r.body == c.bytes) << r.body.size() << " bytes";
        EXPECT_EQ(r.field("content-type"), "application/octet-stream");
        EXPECT_EQ(r.field("content-disposition"), c.disposition);
        EXPECT_EQ(r.field("etag"), "\"" + entity_tag_of(root() / c.path) + "\"");
        EXPECT_EQ(r.field("cache-control"), "no-store");
        EXPECT_EQ(r.field("x-content-type-options"), "nosniff");
        EXPECT_EQ(r.field("content-security-policy"), "frame-ancestors *; sandbox");

        RawResponse head = send("HEAD", target("download", query));
        EXPECT_EQ(head.status, 200);
        // HEAD announces the length GET would send, "0" for the empty file, while its own body
        // stays empty.
        EXPECT_EQ(head.field("content-length"), std::to_string(c.bytes.size()));
        EXPECT_EQ(head.field("content-disposition"), c.disposition);
        EXPECT_EQ(head.body, "");
    }
}

TEST_F(FileActions, DownloadFollowsALinkInsideAndRefusesTheRest) {
    write_file(root() / "real.md", "real");
    fs::create_symlink("real.md", root() / "link.md");
    RawResponse r = get("download", "?path=link.md");
    EXPECT_EQ(r.body, "real");
    // The name offered is that of the link asked for, not of its target real.md.
    EXPECT_EQ(r.field("content-disposition"),
              R"(attachment; filename="link.md"; filename*=UTF-8''link.md)");

    fs::create_directory(root() / "dir");
    fs::create_symlink("dir", root() / "to-dir");
    // No path at all is answered like a folder, and so is a link to one. A path that goes on
    // beneath a file gets 400, not the 404 of a missing name.
    for (const auto& [query, status, reason] : {
             std::tuple{"", 400, "Not a file"},
             std::tuple{"?path=dir", 400, "Not a file"},
             std::tuple{"?path=to-dir", 400, "Not a file"},
             std::tuple{"?path=missing.md", 404, "Not found"},
             std::tuple{"?path=real.md/x", 400, "Not a directory"},
         }) {
        SCOPED_TRACE(query);
        expect_reason(get("download", query), status, reason);
    }
}

}  // namespace
}  // namespace orvi::test
