// Request paths and Destination fields that try to reach past the content
// root: dot segments however they are spelt, overlong UTF-8, NUL,
// backslashes, and symbolic links planted inside the root that point out.
// Whatever the answer, no body may hold the secret kept outside, and the
// directory outside must stay as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sentinel_dir.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLockBody =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
    "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Case {
    std::string method;
    std::string target;
    Headers fields;
    std::string body;
    int status;
};

// The root holds a file, a directory, and links that lead out: to the
// sentinel directory (absolute and relative), to its secret file, to "/",
// and from a subdirectory back up past the root.
class HostilePaths : public FileApiFixture {
protected:
    HostilePaths() : FileApiFixture("orvi-hostile-root") {}
    void SetUp() override {
        std::ofstream(root() / "inside.txt") << "inside";
        fs::create_directory(root() / "d");
        std::ofstream(root() / "d" / "f.txt") << "f";
        fs::create_symlink(outside_.path(), root() / "out-dir");
        fs::create_symlink(outside_.secret_file(), root() / "out-file");
        fs::create_symlink("../" + outside_.name(), root() / "out-rel");
        fs::create_symlink("/", root() / "slash");
        fs::create_symlink("../../" + outside_.name(), root() / "d" / "up");
        FileApiFixture::SetUp();
    }

    std::string url() const { return FileApiFixture::url(""); }
    // The sentinel directory as seen through the link to "/".
    std::string via_slash() const { return "slash" + outside_.path().string(); }

    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.method + " " + c.target + " " +
                         (c.fields.empty() ? "" : c.fields.front().second));
            RawResponse r = send(c.method, c.target, c.fields, c.body);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.body.find(outside_.secret()), std::string::npos) << r.body;
            EXPECT_EQ(r.body.find("secret.txt"), std::string::npos) << r.body;
            EXPECT_EQ(r.body.find("inner.txt"), std::string::npos) << r.body;
        }
        EXPECT_TRUE(outside_.unchanged());
        EXPECT_EQ(files_containing(root(), outside_.secret()), "");
    }

    SentinelDir outside_;
};

TEST_F(HostilePaths, DavReadsNeverLeaveTheRoot) {
    const std::string o = outside_.name();
    const std::string s = via_slash();
    run({
        // ".." however it is spelt: decoded dot segments are normalised, and
        // an encoded "/" inside a segment is refused outright.
        {"GET", "/dav/../../" + o + "/secret.txt", {}, "", 403},
        {"GET", "/dav/%2e%2e/%2e%2e/" + o + "/secret.txt", {}, "", 403},
        {"GET", "/dav/%2E%2E/%2E%2E/" + o + "/secret.txt", {}, "", 403},
        {"GET", "/dav/d/%2e%2e/%2e%2e/%2e%2e/" + o + "/secret.txt", {}, "", 403},
        {"GET", "/dav/%2e%2e/" + o + "/secret.txt", {}, "", 502},
        {"GET", "/dav/..%2f..%2f" + o + "%2fsecret.txt", {}, "", 400},
        {"GET", "/dav/%2E%2E%2F%2E%2E%2F" + o + "%2Fsecret.txt", {}, "", 400},
        {"GET", "/dav/d%2f..%2f..%2f" + o, {}, "", 400},
        {"GET", "/dav/%2f../" + o + "/secret.txt", {}, "", 400},
        {"GET", "/dav/.%2e/.%2e/" + o + "/secret.txt", {}, "", 403},
        // Overlong and double encodings are names of their own, not dots.
        {"GET", "/dav/%c0%ae%c0%ae/%c0%ae%c0%ae/" + o + "/secret.txt", {}, "", 404},
        {"GET", "/dav/%e0%80%ae%e0%80%ae/%e0%80%ae%e0%80%ae/" + o + "/secret.txt", {}, "", 404},
        {"GET", "/dav/..%c0%af..%c0%af" + o + "%c0%afsecret.txt", {}, "", 404},
        {"GET", "/dav/%252e%252e/%252e%252e/" + o + "/secret.txt", {}, "", 404},
        // NUL cannot cut a name short.
        {"GET", "/dav/inside.txt%00", {}, "", 400},
        {"GET", "/dav/out-file%00.txt", {}, "", 400},
        // A backslash is an ordinary character in a name here.
        {"GET", "/dav/..\\..\\" + o + "\\secret.txt", {}, "", 404},
        {"GET", "/dav/%5c..%5c..%5c" + o + "%5csecret.txt", {}, "", 404},
        {"GET", "/dav/d/..%5c..%5c" + o + "%5csecret.txt", {}, "", 404},
        // Long names and deep paths, and a long way back up past the top.
        {"GET", "/dav/" + std::string(300, 'a'), {}, "", 414},
        {"GET", "/dav/" + repeat("a/", 3000) + "f", {}, "", 414},
        {"GET",
         "/dav/" + repeat("d/", 1000) + repeat("../", 1002) + o + "/secret.txt",
         {},
         "",
         403},
        {"GET", "/dav/" + repeat("%2e%2e/", 2000) + o + "/secret.txt", {}, "", 403},
        // Links that lead out.
        {"GET", "/dav/out-file", {}, "", 403},
        {"HEAD", "/dav/out-file", {}, "", 403},
        {"GET", "/dav/out-dir/secret.txt", {}, "", 403},
        {"GET", "/dav/out-dir/d/inner.txt", {}, "", 403},
        {"GET", "/dav/out-rel/secret.txt", {}, "", 403},
        {"GET", "/dav/d/up/secret.txt", {}, "", 403},
        {"GET", "/dav/" + s + "/secret.txt", {}, "", 403},
        {"GET", "/dav/slash/etc/passwd", {}, "", 403},
        {"GET", "/dav/out-file", {{"Range", "bytes=0-3"}}, "", 403},
        {"PROPFIND", "/dav/out-dir/", {{"Depth", "1"}}, "", 403},
        {"PROPFIND", "/dav/out-rel/", {{"Depth", "1"}}, "", 403},
        {"PROPFIND", "/dav/slash/", {{"Depth", "1"}}, "", 403},
        {"PROPFIND", "/dav/" + s + "/", {{"Depth", "1"}}, "", 403},
        {"PROPFIND", "/dav/d/up/", {{"Depth", "0"}}, "", 403},
        {"PROPFIND", "/dav/out-file", {{"Depth", "0"}}, "", 403},
        // Listings of the root and of d leave the outward links out.
        {"PROPFIND", "/dav/", {{"Depth", "1"}}, "", 207},
        {"PROPFIND", "/dav/d/", {{"Depth", "1"}}, "", 207},
        // A copy must not fetch what lies outside into the root.
        {"COPY", "/dav/out-file", {{"Destination", "/dav/stolen.txt"}}, "", 403},
        {"COPY", "/dav/out-dir", {{"Destination", "/dav/stolen"}}, "", 403},
        {"COPY", "/dav/" + s + "/secret.txt", {{"Destination", "/dav/stolen.txt"}}, "", 403},
        {"MOVE", "/dav/out-dir/secret.txt", {{"Destination", "/dav/stolen.txt"}}, "", 403},
        {"MOVE", "/dav/out-rel/d", {{"Destination", "/dav/stolen"}}, "", 403},
    });
    EXPECT_FALSE(fs::exists(root() / "stolen.txt"));
    EXPECT_FALSE(fs::exists(root() / "stolen"));
}

TEST_F(HostilePaths, DavChangesNeverLeaveTheRoot) {
    const std::string o = outside_.name();
    const std::string s = via_slash();
    auto dest = [](std::string d) { return Headers{{"Destination", std::move(d)}}; };
    run({
        {"PUT", "/dav/%2e%2e/%2e%2e/" + o + "/new.txt", {}, "x", 403},
        {"PUT", "/dav/..%2f..%2f" + o + "%2fnew.txt", {}, "x", 400},
        {"PUT", "/dav/out-dir/new.txt", {}, "x", 403},
        {"PUT", "/dav/out-dir/secret.txt", {}, "x", 403},
        {"PUT", "/dav/out-rel/d/inner.txt", {}, "x", 403},
        {"PUT", "/dav/d/up/new.txt", {}, "x", 403},
        {"PUT", "/dav/" + s + "/new.txt", {}, "x", 403},
        {"PUT", "/dav/inside.txt%00/x", {}, "x", 400},
        {"PATCH",
         "/dav/out-file",
         {{"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}},
         "x",
         403},
        {"PATCH",
         "/dav/out-dir/secret.txt",
         {{"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}},
         "x",
         403},
        {"MKCOL", "/dav/out-dir/newdir", {}, "", 403},
        {"MKCOL", "/dav/%2e%2e/%2e%2e/newdir", {}, "", 403},
        {"MKCOL", "/dav/" + s + "/newdir", {}, "", 403},
        {"MKCOL", "/dav/d/up/newdir", {}, "", 403},
        {"DELETE", "/dav/out-dir/secret.txt", {}, "", 403},
        {"DELETE", "/dav/out-dir/d", {}, "", 403},
        {"DELETE", "/dav/out-rel/d/inner.txt", {}, "", 403},
        {"DELETE", "/dav/" + s + "/secret.txt", {}, "", 403},
        {"DELETE", "/dav/%2e%2e/%2e%2e/" + o, {}, "", 403},
        {"PROPPATCH",
         "/dav/out-file",
         {},
         "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x/></D:prop></D:set>"
         "</D:propertyupdate>",
         403},
        {"LOCK", "/dav/out-dir/locked.txt", {}, std::string(kLockBody), 403},
        {"LOCK", "/dav/" + s + "/locked.txt", {}, std::string(kLockBody), 403},
        // Hostile Destination fields, in path and absolute-URL form.
        {"COPY", "/dav/inside.txt", dest("/dav/out-dir/copied.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest(url() + "/dav/out-dir/copied.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest("/dav/out-rel/secret.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest("/dav/" + s + "/copied.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest("/dav/d/up/copied.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest("/dav/%2e%2e/%2e%2e/" + o + "/copied.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest(url() + "/dav/%2e%2e/%2e%2e/" + o + "/c.txt"), "", 403},
        {"COPY", "/dav/inside.txt", dest("/dav/..%2f..%2f" + o + "%2fcopied.txt"), "", 400},
        {"COPY", "/dav/inside.txt", dest("/dav/copied.txt%00"), "", 400},
        {"COPY", "/dav/d", dest("/dav/out-dir/d2"), "", 403},
        {"MOVE", "/dav/inside.txt", dest("/dav/out-dir/moved.txt"), "", 403},
        {"MOVE", "/dav/inside.txt", dest("/dav/" + s + "/moved.txt"), "", 403},
        {"MOVE", "/dav/inside.txt", dest(url() + "/dav/..%2f..%2f" + o + "%2fm.txt"), "", 400},
        {"MOVE", "/dav/d", dest("/dav/out-rel/d"), "", 403},
        {"MOVE", "/dav/d", dest("/dav/%2e%2e/%2e%2e/" + o + "/d"), "", 403},
    });
    EXPECT_EQ(read_file(root() / "inside.txt"), "inside");
    EXPECT_TRUE(fs::exists(root() / "d" / "f.txt"));
    EXPECT_TRUE(fs::is_symlink(root() / "out-file"));
    EXPECT_TRUE(fs::is_symlink(root() / "out-dir"));
}

// Operations on the links themselves act on the links inside the root, never
// on what they point to.
TEST_F(HostilePaths, DavActsOnOutwardLinksThemselves) {
    const auto dest = [](std::string d) { return Headers{{"Destination", std::move(d)}}; };
    run({
        // A tree copy whose source holds a link out leaves that member out.
        {"COPY", "/dav/d", dest("/dav/d-copy"), "", 201},
        // An upload onto a link out is refused; a copy onto one replaces the
        // link with a file of its own.
        {"PUT", "/dav/out-file", {}, "replaced", 403},
        {"COPY", "/dav/inside.txt", {{"Destination", "/dav/out-rel"}, {"Overwrite", "T"}}, "", 204},
        // Deleting a link to a directory removes the link, not the tree.
        {"DELETE", "/dav/out-dir", {{"Depth", "infinity"}}, "", 204},
        {"DELETE", "/dav/slash", {}, "", 204},
    });
    EXPECT_TRUE(fs::exists(root() / "d-copy" / "f.txt"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "d-copy" / "up")));
    EXPECT_TRUE(fs::is_symlink(root() / "out-file"));
    EXPECT_EQ(read_file(root() / "out-rel"), "inside");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "out-dir")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "slash")));
}

TEST_F(HostilePaths, FileEndpointsNeverLeaveTheRoot) {
    const std::string o = outside_.name();
    const std::string s = via_slash();
    run({
        {"GET", "/api/file?path=%c0%ae%c0%ae/%c0%ae%c0%ae/" + o + "/secret.txt", {}, "", 404},
        {"GET", "/api/file?path=%e0%80%ae%e0%80%ae/" + o + "/secret.txt", {}, "", 404},
        {"GET", "/api/file?path=%252e%252e/" + o + "/secret.txt", {}, "", 404},
        {"GET", "/api/file?path=..%5c..%5c" + o + "%5csecret.txt", {}, "", 404},
        {"GET", "/api/file?path=..\\..\\" + o + "\\secret.txt", {}, "", 404},
        {"GET", "/api/file?path=.%2e/" + o + "/secret.txt", {}, "", 400},
        {"GET", "/api/file?path=" + s + "/secret.txt", {}, "", 400},
        {"GET", "/api/file?path=d/up/secret.txt", {}, "", 400},
        {"GET", "/api/file?path=out-dir/d/inner.txt", {}, "", 400},
        {"GET", "/api/files?path=slash", {}, "", 400},
        {"GET", "/api/files?path=d/up", {}, "", 400},
        {"GET", "/api/files?path=out-dir/d", {}, "", 400},
        {"GET", "/api/files?path=d", {}, "", 200},
        {"GET", "/api/files", {}, "", 200},
        {"POST", "/api/file?path=" + s + "/new.txt", {}, "x", 400},
        {"POST", "/api/file?path=d/up/new.txt", {}, "x", 400},
        {"POST", "/api/file?path=d/up/d/inner.txt", {}, "x", 400},
        {"POST", "/api/file?path=out-rel/secret.txt", {}, "x", 400},
        // Overlong dots make a directory of that name, inside the root.
        {"POST", "/api/file?path=%c0%ae%c0%ae/" + o + "/new.txt", {}, "x", 201},
    });
    EXPECT_EQ(read_file(root() / "\xc0\xae\xc0\xae" / outside_.name() / "new.txt"), "x");
}

}  // namespace
}  // namespace orvi::test
