// kill -9 in the middle of a write, then a restart: the file is as it was,
// the temporary file the write had begun is never listed and is gone once
// the new server has swept, and a user's file named like a temporary one
// stays. The server runs without /proc/self/fd links, so its uploads are
// written under hidden names (the case that leaves something to sweep).
#include <sys/stat.h>
#include <sys/xattr.h>

#include "faults/fault_server.hpp"
#include "faults/mounts.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

const std::string kOld = "the file before the write\n";
const std::string kLookalike = ".doc.txt.upload-user01";  // the user's own
constexpr std::size_t kBody = 8 << 20;
constexpr std::size_t kSent = 1 << 20;  // before the kill

struct Write {
    const char* name;
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;
    bool leaves_a_file;  // writes the body beside the target as it comes
};

// A file of the server's own beside the user's lookalike: its name, once
// the server has marked it as its temporary (which follows the name by a
// moment when the file system has no unnamed files).
bool has_temporary(const fs::path& dir) {
    for (const std::string& name : names_in(dir)) {
        if (name.find(".upload-") == std::string::npos || name == kLookalike) continue;
        char mark[64];
        if (::getxattr((dir / name).c_str(), "user.orvi.temp", mark, sizeof mark) > 0) return true;
    }
    return false;
}

// Any name of the temporary form but the user's, marked or not.
bool has_temporary_name(const fs::path& dir) {
    for (const std::string& name : names_in(dir))
        if (name.find(".upload-") != std::string::npos && name != kLookalike) return true;
    return false;
}

TEST(Crash, KilledWritesLeaveTheOldFileAndNoStray) {
    const Write writes[] = {
        {"put", "PUT", "/dav/doc.txt", {}, true},
        {"upload", "POST", "/api/upload?path=doc.txt&replace=1", {}, true},
        {"patch",
         "PATCH",
         "/dav/doc.txt",
         {{"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}},
         true},
        // The editor's save takes its body whole before the disk.
        {"save", "POST", "/api/file?path=doc.txt", {}, false},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.name);
        TempDir content{"orvi-crash"};
        const fs::path root = content.path();
        write_bytes(root / "doc.txt", kOld);
        write_bytes(root / kLookalike, "mine");
        {
            FaultServer server;
            ASSERT_TRUE(server.start(guest_over(root, true), without_fd_links()));
            auto fields = w.fields;
            fields.emplace_back("Content-Length", std::to_string(kBody));
            Client client = Client::connect(kHost, kPort);
            client.send(make_request(w.method, w.target, fields));
            client.send(std::string(kSent, 'n'));
            if (w.leaves_a_file)
                ASSERT_TRUE(eventually([&] { return has_temporary(root); }));
            else
                ASSERT_TRUE(eventually([&] { return server.holds(client); }));
            server.process->kill();
        }
        EXPECT_EQ(file_bytes(root / "doc.txt"), kOld);

        FaultServer again;
        ASSERT_TRUE(again.start(guest_over(root, true)));
        // Never listed, by either side, whether swept yet or not.
        const RawResponse listing = request("GET", "/api/files");
        EXPECT_EQ(listing.status, 200);
        const RawResponse propfind = request("PROPFIND", "/dav/", {{"Depth", "1"}});
        EXPECT_EQ(propfind.status, 207);
        for (const std::string* body : {&listing.body, &propfind.body}) {
            std::string rest = *body;
            for (auto at = rest.find("upload-"); at != std::string::npos;
                 at = rest.find("upload-", at + 1))
                EXPECT_EQ(rest.substr(at, 13), "upload-user01") << *body;
        }
        EXPECT_TRUE(eventually([&] { return !has_temporary_name(root); }))
            << ::testing::PrintToString(names_in(root));
        EXPECT_EQ(names_in(root), (std::set<std::string>{"doc.txt", kLookalike}));
        EXPECT_EQ(file_bytes(root / kLookalike), "mine");
        EXPECT_EQ(request("GET", "/dav/doc.txt").body, kOld);
    }
}

// A COPY, and a MOVE onto another file system inside the root (a copy and
// a delete), killed while the copy is being written: the source stays
// whole, the copy's temporary file is never listed and is swept.
TEST(Crash, KilledCopiesLeaveTheSourceAndNoStray) {
    if (!private_mounts_available())
        GTEST_SKIP() << "needs a mount namespace of its own: " << private_mounts_reason();
    struct Case {
        const char* name;
        std::string method;
        std::string destination;  // beneath the root
    };
    const Case cases[] = {
        {"copy", "COPY", "copy.bin"},
        {"move_to_another_file_system", "MOVE", "other/moved.bin"},
    };
    constexpr std::size_t kSource = 768 << 20;  // long enough to be seen being copied
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir content{"orvi-crash-copy"};
        const fs::path root = content.path();
        fs::create_directories(root / "other");
        Tmpfs other(root / "other", "size=1g,mode=0755");
        const std::string big = quoted((root / "big.bin").string());
        ASSERT_EQ(shell("head -c " + std::to_string(kSource) + " /dev/zero | tr '\\0' s > " + big),
                  0);
        // Compared by digest: the file is too large to hold twice in memory.
        const fs::path digest = content.path().string() + ".sha256";
        ASSERT_EQ(shell("sha256sum < " + big + " > " + quoted(digest.string())), 0);
        const fs::path into = (root / c.destination).parent_path();
        {
            // Hidden names, as where unnamed files are missing; elsewhere a
            // killed copy leaves nothing with a name at all.
            FaultServer server;
            ASSERT_TRUE(server.start(guest_over(root, true), without_fd_links()));
            Client client = Client::connect(kHost, kPort);
            client.send(
                make_request(c.method, "/dav/big.bin",
                             {{"Destination", "http://127.0.0.1:8080/dav/" + c.destination}}));
            ASSERT_TRUE(eventually([&] { return has_temporary(into); }));
            server.process->kill();
        }
        FaultServer again;
        ASSERT_TRUE(again.start(guest_over(root, true)));
        const RawResponse propfind = request(
            "PROPFIND", "/dav/" + into.lexically_relative(root).string() + "/", {{"Depth", "1"}});
        EXPECT_EQ(propfind.body.find("upload-"), std::string::npos) << propfind.body;
        EXPECT_TRUE(eventually([&] { return !has_temporary_name(into); }))
            << ::testing::PrintToString(names_in(into));
        EXPECT_FALSE(fs::exists(root / c.destination));
        EXPECT_EQ(shell("sha256sum < " + big + " | cmp -s - " + quoted(digest.string())), 0);
        fs::remove(digest);
        again.process->kill();
    }
}

}  // namespace
}  // namespace orvi::test
