// Which answers carry a stored file's bytes and so must come sandboxed: a
// page or image from the content directory must not run its scripts on the
// server's origin. Everything else keeps the plain framing policy.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = "<script>fetch('/api/files')</script>";
constexpr std::string_view kSandboxed = "frame-ancestors *; sandbox";
constexpr std::string_view kPlain = "frame-ancestors *";

class StoredFileSandbox : public FileApiFixture {
protected:
    StoredFileSandbox() : FileApiFixture("orvi-sandbox") {}
    void SetUp() override {
        write_file(root() / "page.html", std::string(kPage));
        write_file(root() / "pic.svg",
                   "<svg xmlns='http://www.w3.org/2000/svg'><script>1</script></svg>");
        // Past the size read in the opening hop: sent from the descriptor.
        write_file(root() / "big.html", std::string(kPage) + std::string(200 * 1024, ' '));
        fs::create_directory(root() / "sub");
        FileApiFixture::SetUp();
    }
};

TEST_F(StoredFileSandbox, FileBytesAreSandboxedAndNothingElseIs) {
    struct Case {
        const char* method;
        const char* target;
        Headers fields;
        const char* body;
        int status;
        bool sandboxed;
    };
    const Case cases[] = {
        // A file's bytes, whole, in part and in several parts.
        {"GET", "/dav/page.html", {}, "", 200, true},
        {"GET", "/dav/pic.svg", {}, "", 200, true},
        {"GET", "/dav/big.html", {}, "", 200, true},
        {"HEAD", "/dav/page.html", {}, "", 200, true},
        {"GET", "/dav/page.html", {{"Range", "bytes=0-7"}}, "", 206, true},
        {"GET", "/dav/big.html", {{"Range", "bytes=0-7"}}, "", 206, true},
        {"GET", "/dav/page.html", {{"Range", "bytes=0-1,4-6"}}, "", 206, true},
        {"GET", "/dav/big.html", {{"Range", "bytes=0-1,100000-100010"}}, "", 206, true},
        // A cache takes a 304's fields over into its stored copy.
        {"GET", "/dav/page.html", {{"If-None-Match", "*"}}, "", 304, true},
        {"GET", "/api/file?path=page.html", {}, "", 200, true},
        {"GET", "/api/file?path=big.html", {}, "", 200, true},
        {"HEAD", "/api/file?path=page.html", {}, "", 200, true},
        // The server's own text about a file, not the file.
        {"GET", "/dav/page.html", {{"If-Match", "\"other\""}}, "", 412, false},
        {"GET", "/dav/page.html", {{"Range", "bytes=5000-"}}, "", 416, false},
        {"GET", "/dav/missing.html", {}, "", 404, false},
        {"GET", "/dav/sub", {}, "", 302, false},
        {"GET", "/dav/sub/", {}, "", 405, false},
        {"PROPFIND", "/dav/page.html", {{"Depth", "0"}}, "", 207, false},
        {"PUT", "/dav/new.html", {}, "<script></script>", 201, false},
        {"OPTIONS", "/dav/page.html", {}, "", 200, false},
        {"GET", "/api/file?path=missing.html", {}, "", 404, false},
        {"GET", "/api/file?path=sub", {}, "", 400, false},
        {"GET", "/api/files", {}, "", 200, false},
        {"POST", "/api/file?path=saved.html", {{"Content-Type", "text/plain"}}, "<p>", 201, false},
        // The server's pages and embedded files.
        {"GET", "/", {}, "", 200, false},
        {"GET", "/edit?file=page.html", {}, "", 200, false},
        {"GET", "/favicon.svg", {}, "", 200, false},
        {"POST", "/rpc", {}, "{}", 200, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse r = send(c.method, c.target, c.fields, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.fields_named("content-security-policy"),
                  std::vector<std::string>{std::string(c.sandboxed ? kSandboxed : kPlain)});
        EXPECT_EQ(r.fields_named("x-content-type-options"),
                  c.sandboxed ? std::vector<std::string>{"nosniff"} : std::vector<std::string>{});
        EXPECT_EQ(r.fields_named("x-frame-options"), std::vector<std::string>{"ALLOWALL"});
    }
}

}  // namespace
}  // namespace orvi::test
