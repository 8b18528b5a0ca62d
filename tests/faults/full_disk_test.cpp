// A content directory on a full file system: writes answer 507, the old
// file stays as it was, the space a failed upload took is given back, and
// the server goes on serving.
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>

#include "faults/fault_server.hpp"
#include "faults/mounts.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

const std::string kOldText(32 * 1024, 'o');

std::uint64_t free_bytes(const fs::path& dir) {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return 0;
    return std::uint64_t(st.f_bavail) * st.f_frsize;
}

// Uploads go into unnamed files, or (without /proc/self/fd) hidden ones.
enum class Storage { unnamed, hidden };

class FullDisk : public ::testing::TestWithParam<Storage> {
protected:
    void SetUp() override {
        if (!private_mounts_available())
            GTEST_SKIP() << "needs a mount namespace of its own: " << private_mounts_reason();
        disk_.emplace(content_.path(), "size=1m,mode=0755");
        write_bytes(content_.path() / "doc.txt", kOldText);
        ASSERT_TRUE(server_.start(
            guest_over(content_.path(), true),
            GetParam() == Storage::hidden ? without_fd_links() : std::vector<std::string>{}));
    }

    TempDir content_{"orvi-content"};
    std::optional<Tmpfs> disk_;  // unmounted before the directory goes
    FaultServer server_;
};

TEST_P(FullDisk, WritesAnswer507AndKeepTheOldFile) {
    struct Case {
        const char* name;
        std::string_view method;
        std::string target;
        std::size_t body_size;
        bool fill_first;  // leave no free block before the request
        std::vector<std::pair<std::string, std::string>> fields = {};
    };
    const std::vector<std::pair<std::string, std::string>> kAppend = {
        {"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}};
    const Case cases[] = {
        {"dav_replace_streamed", "PUT", "/dav/doc.txt", 2 << 20, false},
        {"dav_create_streamed", "PUT", "/dav/new.txt", 2 << 20, false},
        {"dav_replace_small_body", "PUT", "/dav/doc.txt", 16 * 1024, true},
        {"dav_create_small_body", "PUT", "/dav/new.txt", 16 * 1024, true},
        {"api_replace", "POST", "/api/file?path=doc.txt", 2 << 20, false},
        {"api_create", "POST", "/api/file?path=new.txt", 2 << 20, false},
        {"api_replace_small_body", "POST", "/api/file?path=doc.txt", 16 * 1024, true},
        // An upload is streamed in blocks, each written as it arrives.
        {"upload_replace", "POST", "/api/upload?path=doc.txt&replace=1", 2 << 20, false},
        {"upload_create", "POST", "/api/upload?path=new.txt", 2 << 20, false},
        {"upload_small_body", "POST", "/api/upload?path=new.txt", 16 * 1024, true},
        // A patch is staged whole before the file is touched; one that
        // extends the file reserves the space before writing.
        {"dav_patch_streamed", "PATCH", "/dav/doc.txt", 2 << 20, false, kAppend},
        {"dav_patch_small_body", "PATCH", "/dav/doc.txt", 16 * 1024, true, kAppend},
        // A copy is written beside its destination and renamed when complete.
        {"dav_copy",
         "COPY",
         "/dav/doc.txt",
         0,
         true,
         {{"Destination", "http://127.0.0.1:8080/dav/copy.txt"}}},
    };
    const std::uint64_t free_at_start = free_bytes(content_.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path filler = content_.path() / "filler";
        std::set<std::string> expected_names{"doc.txt"};
        std::uint64_t free_before = free_at_start;
        if (c.fill_first) {
            // Written until the file system refuses more.
            std::ofstream out(filler, std::ios::binary);
            const std::string block(64 * 1024, 'f');
            while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
            }
            expected_names.insert("filler");
            free_before = free_bytes(content_.path());
            ASSERT_LT(free_before, std::max(c.body_size, kOldText.size()));
        }

        RawResponse res = request(c.method, c.target, c.fields, std::string(c.body_size, 'n'));
        EXPECT_EQ(res.status, 507) << res.body;
        EXPECT_EQ(file_bytes(content_.path() / "doc.txt"), kOldText);
        EXPECT_EQ(names_in(content_.path()), expected_names);
        // A failed upload's blocks are released, not held by a forgotten file.
        EXPECT_TRUE(eventually([&] { return free_bytes(content_.path()) == free_before; }))
            << free_bytes(content_.path()) << " bytes free, " << free_before << " before";

        RawResponse get = request("GET", "/dav/doc.txt");
        EXPECT_EQ(get.status, 200);
        EXPECT_EQ(get.body, kOldText);
        fs::remove(filler);
    }

    // With room again, the same writes succeed.
    EXPECT_EQ(free_bytes(content_.path()), free_at_start);
    EXPECT_EQ(request("PUT", "/dav/doc.txt", {}, "fits").status, 204);
    EXPECT_EQ(request("POST", "/api/file?path=new.txt", {}, "fits too").status, 201);
    EXPECT_EQ(request("POST", "/api/upload?path=up.txt", {}, "uploaded").status, 201);
    EXPECT_EQ(request("POST", "/api/upload?path=up.txt", {}, "again").status, 409);
    EXPECT_EQ(file_bytes(content_.path() / "doc.txt"), "fits");
    EXPECT_EQ(file_bytes(content_.path() / "up.txt"), "uploaded");
    EXPECT_EQ(names_in(content_.path()), (std::set<std::string>{"doc.txt", "new.txt", "up.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Uploads, FullDisk, ::testing::Values(Storage::unnamed, Storage::hidden),
                         [](const auto& info) {
                             return info.param == Storage::unnamed ? "IntoUnnamedFiles"
                                                                   : "IntoHiddenFiles";
                         });

}  // namespace
}  // namespace orvi::test
