// Files and directories the server may not read: refused with 403 by both
// the WebDAV service and the file endpoints, while the rest is served.
#include "faults/fault_server.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

class Unreadable : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(content_.path() / "locked");
        write_bytes(content_.path() / "locked" / "inside.txt", "inside");
        write_bytes(content_.path() / "secret.txt", "secret");
        write_bytes(content_.path() / "open.txt", "open");
        write_bytes(content_.path() / "visible.txt", "o");
        fs::permissions(content_.path() / "locked", fs::perms::none);
        fs::permissions(content_.path() / "secret.txt", fs::perms::none);
        // Root reads anything unless it gives up the override capabilities.
        ASSERT_TRUE(
            server_.start(guest_over(content_.path(), true), without_permission_override()));
    }
    void TearDown() override {
        // So that the directory can be removed again.
        fs::permissions(content_.path() / "locked", fs::perms::owner_all);
    }

    TempDir content_{"orvi-content"};
    FaultServer server_;
};

TEST_F(Unreadable, RefusedWith403) {
    struct Case {
        std::string_view method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const Case cases[] = {
        {"PROPFIND", "/dav/locked/", {{"Depth", "1"}}},
        {"GET", "/dav/locked/inside.txt", {}},
        {"PROPFIND", "/dav/locked/inside.txt", {{"Depth", "0"}}},
        {"PUT", "/dav/locked/new.txt", {}},
        {"GET", "/dav/secret.txt", {}},
        {"GET", "/api/files?path=locked", {}},
        {"GET", "/api/file?path=locked/inside.txt", {}},
        {"GET", "/api/file?path=secret.txt", {}},
        {"POST", "/api/file?path=locked/new.txt", {}},
        {"GET", "/api/download?path=secret.txt", {}},
        {"POST", "/api/upload?path=locked/new.txt", {}},
        {"GET", "/api/find?path=locked&q=inside", {}},
        {"POST", "/api/mkdir?path=locked/new", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse res = request(c.method, c.target, c.fields,
                                  c.method == "PUT" || c.method == "POST" ? "new" : "");
        EXPECT_EQ(res.status, 403) << res.body;
    }
    EXPECT_FALSE(fs::exists(content_.path() / "locked" / "new.txt"));
}

TEST_F(Unreadable, TheRestIsServed) {
    RawResponse listing = request("PROPFIND", "/dav/", {{"Depth", "1"}});
    EXPECT_EQ(listing.status, 207);
    // The closed directory itself can be described: its parent is readable.
    for (const char* name : {"/dav/locked/", "/dav/secret.txt", "/dav/open.txt"})
        EXPECT_NE(listing.body.find(name), std::string::npos) << name << "\n" << listing.body;
    EXPECT_EQ(request("GET", "/dav/open.txt").body, "open");
    RawResponse files = request("GET", "/api/files");
    EXPECT_EQ(files.status, 200);
    EXPECT_NE(files.body.find("locked"), std::string::npos) << files.body;
    EXPECT_EQ(request("GET", "/api/file?path=open.txt").status, 200);
    // Finding by name passes over the closed directory.
    RawResponse found = request("GET", "/api/find?q=i");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(
        found.body,
        R"({"results":[{"name":"visible.txt","path":"visible.txt","is_dir":false,"size":1}],"cut":false,"cut_reason":null})");
}

}  // namespace
}  // namespace orvi::test
