// A power cut right after the answers: the content root is an ext4 file
// system in an image file, and a copy of that image taken at once holds
// only what reached the device, not what waits in the page cache. After
// e2fsck, every write answered 2xx must be in the copy with its bytes;
// without the syncs (--no-sync) some are not.
#include <sys/mount.h>

#include <map>

#include "faults/fault_server.hpp"
#include "faults/mounts.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Write {
    const char* name;
    std::string method;
    std::string target;
    Fields fields;
    std::string body;
    int status;
};

// n bytes, the same ones for the same seed.
std::string bytes_of(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = char(x);
    }
    return out;
}

enum class Syncing { on, off };

class PowerCut : public ::testing::TestWithParam<Syncing> {};

TEST_P(PowerCut, EveryAnsweredWriteIsOnTheDevice) {
    if (const std::string reason = loop_devices_reason(); !reason.empty())
        GTEST_SKIP() << "needs loop devices: " << reason;
    TempDir work{"orvi-power-cut"};
    const fs::path image = work.path() / "disk.img";
    const fs::path root = work.path() / "content";
    const fs::path after = work.path() / "after";
    fs::create_directories(root);
    fs::create_directories(after);

    std::map<std::string, std::string> expected;  // path in the root → bytes
    std::vector<std::string> gone;
    {
        LoopImage disk(image, root, 64);
        write_bytes(root / "old.txt", "old contents");
        write_bytes(root / "patched.txt", "0123456789");
        write_bytes(root / "saved-over.md", "the saved text before");
        write_bytes(root / "gone.txt", "to be deleted");
        write_bytes(root / "moved-from.txt", bytes_of(20'000, 7));
        fs::create_directories(root / "tree/inner");
        fs::create_directories(root / "sub");
        for (int i = 0; i < 6; ++i)
            write_bytes(root / (i % 2 ? "tree/inner" : "tree") / ("m" + std::to_string(i)),
                        bytes_of(10'000 + i * 3000, 100 + i));
        // What was there before the server started is on the device.
        ASSERT_EQ(shell("sync -f " + quoted(root.string())), 0);

        FaultServer server;
        std::vector<std::string> args = guest_over(root, true);
        if (GetParam() == Syncing::off) args.push_back("--no-sync");
        ASSERT_TRUE(server.start(args));

        std::vector<Write> writes = {
            {"put_over", "PUT", "/dav/old.txt", {}, "new contents", 204},
            {"put_streamed", "PUT", "/dav/big.bin", {}, bytes_of(300'000, 2), 201},
            {"patch",
             "PATCH",
             "/dav/patched.txt",
             {{"Content-Type", "application/x-sabredav-partialupdate"},
              {"X-Update-Range", "bytes=2-4"}},
             "abc",
             204},
            {"copy_tree",
             "COPY",
             "/dav/tree",
             {{"Destination", "http://127.0.0.1:8080/dav/tree-copy"}, {"Depth", "infinity"}},
             "",
             201},
            {"move",
             "MOVE",
             "/dav/moved-from.txt",
             {{"Destination", "http://127.0.0.1:8080/dav/sub/moved-to.txt"}},
             "",
             201},
            {"mkcol", "MKCOL", "/dav/made", {}, "", 201},
            {"delete", "DELETE", "/dav/gone.txt", {}, "", 204},
            {"save_new", "POST", "/api/file?path=notes/saved.md", {}, "# saved\n", 201},
            {"save_over", "POST", "/api/file?path=saved-over.md", {}, "the saved text after", 200},
            {"upload", "POST", "/api/upload?path=uploaded.bin", {}, bytes_of(90'000, 3), 201},
        };
        for (int i = 0; i < 8; ++i)
            writes.push_back({"put_new",
                              "PUT",
                              "/dav/new-" + std::to_string(i) + ".txt",
                              {},
                              bytes_of(2000 + i, 10 + i),
                              201});
        for (const Write& w : writes) {
            const RawResponse res = request(w.method, w.target, w.fields, w.body);
            ASSERT_EQ(res.status, w.status) << w.name << ": " << res.body;
        }
        for (const Write& w : writes)
            if (w.method == "PUT") expected[w.target.substr(std::string("/dav/").size())] = w.body;
        expected["patched.txt"] = "01abc56789";
        for (int i = 0; i < 6; ++i)
            expected[std::string(i % 2 ? "tree-copy/inner/" : "tree-copy/") + "m" +
                     std::to_string(i)] = bytes_of(10'000 + i * 3000, 100 + i);
        expected["sub/moved-to.txt"] = bytes_of(20'000, 7);
        expected["notes/saved.md"] = "# saved\n";
        expected["saved-over.md"] = "the saved text after";
        expected["uploaded.bin"] = bytes_of(90'000, 3);
        gone = {"gone.txt", "moved-from.txt"};

        // The cut: the device as it is now, while everything stays mounted
        // and the server runs.
        ASSERT_EQ(shell("cp --sparse=always " + quoted(image.string()) + " " +
                        quoted((work.path() / "cut.img").string())),
                  0);
    }

    // e2fsck replays the journal; 1 and 2 mean it corrected something.
    const int fsck =
        shell("e2fsck -fy " + quoted((work.path() / "cut.img").string()) + " >/dev/null 2>&1");
    ASSERT_TRUE(fsck == 0 || fsck == 1 || fsck == 2) << "e2fsck: " << fsck;
    ASSERT_EQ(shell("mount -o loop,ro " + quoted((work.path() / "cut.img").string()) + " " +
                    quoted(after.string())),
              0);
    std::vector<std::string> lost;
    for (const auto& [path, bytes] : expected)
        if (file_bytes(after / path) != bytes) lost.push_back(path);
    for (const std::string& path : gone)
        if (fs::exists(after / path)) lost.push_back(path + " (still there)");
    if (!fs::is_directory(after / "made")) lost.push_back("made/");
    ::umount2(after.c_str(), 0);

    if (GetParam() == Syncing::on) {
        EXPECT_TRUE(lost.empty()) << "lost: " << ::testing::PrintToString(lost);
    } else {
        // Nothing forced those to the device yet: a new file's blocks are
        // only allocated when the page cache is written back, seconds later.
        EXPECT_FALSE(lost.empty()) << "every write survived without syncs";
        RecordProperty("lost", ::testing::PrintToString(lost));
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, PowerCut, ::testing::Values(Syncing::on, Syncing::off),
                         [](const auto& info) {
                             return info.param == Syncing::on ? "Synced" : "WithoutSyncs";
                         });

}  // namespace
}  // namespace orvi::test
