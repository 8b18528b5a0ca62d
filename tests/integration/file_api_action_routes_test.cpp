// The routes of the file browser's endpoints: methods, the --file-api flag,
// the browser check, and paths that try to leave the root, on each of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "file_actions_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// One request to each endpoint, with a.md in the root to act on.
constexpr std::pair<const char*, const char*> kOneRequestPerEndpoint[] = {
    {"GET", "/api/info?path=a.md"},
    {"POST", "/api/delete?path=a.md"},
    {"POST", "/api/move?path=a.md&to=b.md"},
    {"POST", "/api/mkdir?path=d"},
    {"POST", "/api/upload?path=u.md"},
    {"GET", "/api/download?path=a.md"},
    {"GET", "/api/find?q=a"},
    {"GET", "/api/search?q=a"},
};

// Each request names a file that exists or could be acted on and carries a body, so a handler that
// ran before its method check would leave a trace in the root. Where GET is allowed, the Allow
// field must list HEAD as well, in exactly this spelling.
TEST_F(FileActions, OtherMethodsGet405WithTheAllowedOnes) {
    const struct {
        const char* method;
        const char* target;
        const char* allow;
    } cases[] = {
        {"POST", "/api/info?path=a", "GET,HEAD"},     {"DELETE", "/api/info?path=a", "GET,HEAD"},
        {"GET", "/api/delete?path=a", "POST"},        {"DELETE", "/api/delete?path=a", "POST"},
        {"GET", "/api/move?path=a&to=b", "POST"},     {"MOVE", "/api/move?path=a&to=b", "POST"},
        {"GET", "/api/mkdir?path=a", "POST"},         {"MKCOL", "/api/mkdir?path=a", "POST"},
        {"GET", "/api/upload?path=a", "POST"},        {"PUT", "/api/upload?path=a", "POST"},
        {"POST", "/api/download?path=a", "GET,HEAD"}, {"PUT", "/api/download?path=a", "GET,HEAD"},
        {"POST", "/api/find?q=a", "GET,HEAD"},        {"POST", "/api/search?q=a", "GET,HEAD"},
    };
    write_file(root() / "a", "a");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse r = send(c.method, c.target, {}, "body");
        EXPECT_EQ(r.status, 405);
        EXPECT_EQ(r.field("allow"), c.allow);
    }
    // A move would show here as "b" and a delete as an empty list; the contents check below
    // catches an upload, which would have written "body" over "a".
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"a"});
    EXPECT_EQ(read_file(root() / "a"), "a");
}

TEST_F(FileActions, WithoutTheFlagTheEndpointsAreNotFound) {
    // This takes the place of the fixture's server but keeps its root and pool, so the requests
    // and the final check of the directory work on the same files.
    server_ = start_guest_dav_server(root(), pool_);
    write_file(root() / "a.md", "a");
    for (const auto& [method, target] : kOneRequestPerEndpoint) {
        SCOPED_TRACE(target);
        EXPECT_EQ(send(method, target, {}, "x").status, 404);
    }
    // Had any endpoint acted, a.md would be gone or b.md, d or u.md would be here.
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"a.md"});
}

TEST_F(FileActions, RequestsFromOtherSitesAreRefused) {
    write_file(root() / "a.md", "a");
    const Headers foreign{{"Origin", "http://evil.example"}};
    for (const auto& [method, target] : kOneRequestPerEndpoint) {
        SCOPED_TRACE(target);
        // The GET endpoints are in the list too: a foreign Origin is refused even where the
        // request would change nothing.
        RawResponse r = send(method, target, foreign, "x");
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.field("cache-control"), "no-store");
    }
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"a.md"});
}

TEST_F(FileActions, PathsOutOfTheRootAreInvalidOnEveryEndpoint) {
    // The escapes that start with "../" reach this directory only because it and the root share a
    // parent; the relative link below depends on that as well.
    TempDir outside{"orvi-file-actions-outside"};
    write_file(outside.path() / "secret.txt", "secret");
    fs::create_directory(outside.path() / "dir");
    const std::string out = outside.path().filename().string();
    write_file(root() / "inside.txt", "inside");
    fs::create_symlink("/etc", root() / "etc");
    fs::create_symlink(outside.path(), root() / "out-dir");
    fs::create_symlink("../" + out, root() / "out-relative");

    // Each way out, as `path` of every endpoint.
    const std::string escapes[] = {
        "../" + out + "/secret.txt",
        "%2e%2e/" + out + "/secret.txt",
        "%2E%2e%2F" + out + "%2Fsecret.txt",
        "inside.txt/../../" + out + "/secret.txt",
        "inside.txt%00",
        "out-dir/secret.txt",
        "out-dir/dir/new",
        "out-relative/secret.txt",
        "etc/hostname",
        // Absolute-looking: still beneath the root, where "etc" is the link out.
        "/etc/hostname",
        "%2Fetc%2Fhostname",
    };
    const struct {
        const char* method;
        const char* endpoint;
        const char* extra;
    } endpoints[] = {
        {"GET", "info", ""},
        {"POST", "delete", ""},
        {"POST", "move", "&to=moved.txt"},
        {"POST", "mkdir", ""},
        {"POST", "upload", "&replace=1"},
        {"GET", "download", ""},
        {"GET", "find", "&q=secret"},
        {"GET", "search", "&q=secret"},
    };
    for (const auto& e : endpoints) {
        for (const std::string& escape : escapes) {
            // The escape goes in raw, not through query_escape, which would turn "%2e" into
            // "%252e" and test a different name. As written, "%2E%2e%2F" decodes to "../".
            const std::string target =
                "/api/" + std::string(e.endpoint) + "?path=" + escape + e.extra;
            SCOPED_TRACE(std::string(e.method) + " " + target);
            // All 88 combinations must get the same answer, so the reply doesn't tell an outside
            // file that exists (out-dir/secret.txt) from one that doesn't (out-dir/dir/new).
            expect_reason(send(e.method, target, {}, "pwned"), 400, "Invalid path");
        }
    }
    // A move's destination follows the same rules.
    for (const std::string& escape : escapes) {
        SCOPED_TRACE(escape);
        // The source is a valid file here, which leaves the destination as the only ground for
        // refusal.
        expect_reason(post("move", "?path=inside.txt&to=" + escape), 400, "Invalid path");
    }
    // So does its source when that is a link leading out: it stays put.
    for (const char* link : {"etc", "out-dir", "out-relative"}) {
        SCOPED_TRACE(link);
        expect_reason(post("move", std::string("?path=") + link + "&to=moved"), 400,
                      "Invalid path");
    }
    EXPECT_EQ(names_in(outside.path()), (std::vector<std::string>{"dir", "secret.txt"}));
    // A mkdir or upload that followed out-dir/dir/new would have left "new" here.
    EXPECT_TRUE(fs::is_empty(outside.path() / "dir"));
    EXPECT_EQ(read_file(outside.path() / "secret.txt"), "secret");
    EXPECT_EQ(names_in(root()),
              (std::vector<std::string>{"etc", "inside.txt", "out-dir", "out-relative"}));
    // This also covers "inside.txt%00": a path cut at the zero byte would name this file, and the
    // upload with replace=1 would have left "pwned" in it.
    EXPECT_EQ(read_file(root() / "inside.txt"), "inside");
    EXPECT_FALSE(fs::exists("/etc/moved.txt"));
}

}  // namespace
}  // namespace orvi::test
