// The content directory swapped, removed and restored under a running
// server: requests follow the path, saves never land in the old directory,
// and while nothing is there both services answer 503 with the reason.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

class RootReplaced : public FileApiFixture {
protected:
    fs::path old_root() const { return root().string() + ".old"; }
    void TearDown() override {
        // The fixture removes the root it made; whatever is at the path now.
        fs::remove_all(old_root());
        fs::create_directories(root());
    }
};

TEST_F(RootReplaced, RequestsFollowThePath) {
    write_file(root() / "doc.md", "in the old directory");
    ASSERT_EQ(send("GET", "/dav/doc.md").body, "in the old directory");

    fs::rename(root(), old_root());
    fs::create_directory(root());
    EXPECT_EQ(send("GET", "/dav/doc.md").status, 404);
    EXPECT_EQ(send("POST", "/api/file?path=doc.md", {}, "saved").status, 201);
    EXPECT_EQ(send("GET", "/dav/doc.md").body, "saved");
    EXPECT_EQ(send("PUT", "/dav/put.md", {}, "put").status, 201);
    EXPECT_EQ(read_file(root() / "doc.md"), "saved");
    EXPECT_EQ(read_file(old_root() / "doc.md"), "in the old directory");
    EXPECT_FALSE(fs::exists(old_root() / "put.md"));

    fs::remove_all(root());
    const RawResponse save = send("POST", "/api/file?path=doc.md", {}, "lost?");
    EXPECT_EQ(save.status, 503);
    EXPECT_EQ(save.body, "The content directory is missing");
    EXPECT_EQ(send("GET", "/api/files").status, 503);
    EXPECT_EQ(send("PUT", "/dav/put.md", {}, "put").status, 503);
    EXPECT_EQ(send("PROPFIND", "/dav/", {{"Depth", "1"}}).status, 503);

    fs::rename(old_root(), root());
    EXPECT_EQ(send("PROPFIND", "/dav/", {{"Depth", "1"}}).status, 207);
    EXPECT_EQ(send("GET", "/dav/doc.md").body, "in the old directory");
    EXPECT_EQ(send("GET", "/api/file?path=doc.md").body, "in the old directory");
}

}  // namespace
}  // namespace orvi::test
