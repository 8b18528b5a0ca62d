// A PATCH goes into a copy that replaces the file, so a crash leaves the
// old or the new file whole; on a file system with clones that copy shares
// the file's blocks. Here a 1 MiB patch into a 1 GiB file on a 1.5 GiB XFS
// image: a real copy would not even fit.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <fstream>

#include "faults/fault_server.hpp"
#include "faults/mounts.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kFile = 1024 * kMiB;
constexpr std::uint64_t kAt = 100 * kMiB;

std::uint64_t free_bytes(const fs::path& dir) {
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) return 0;
    return std::uint64_t(st.f_bavail) * st.f_frsize;
}

std::string bytes_at(const fs::path& file, std::uint64_t at, std::size_t n) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff(at));
    std::string out(n, '\0');
    in.read(out.data(), std::streamsize(n));
    out.resize(std::size_t(in.gcount()));
    return out;
}

TEST(PatchClone, OneMebibyteIntoOneGibibyteCopiesNothing) {
    if (const std::string reason = loop_devices_reason("xfs"); !reason.empty())
        GTEST_SKIP() << "needs an XFS loop image: " << reason;
    TempDir work{"orvi-patch-clone"};
    const fs::path root = work.path() / "content";
    fs::create_directories(root);
    LoopImage disk(work.path() / "xfs.img", root, 1536, "xfs");
    ASSERT_EQ(shell("head -c " + std::to_string(kFile) + " /dev/zero | tr '\\0' o > " +
                    quoted((root / "big.bin").string())),
              0);
    ASSERT_EQ(fs::file_size(root / "big.bin"), kFile);
    // Allocated and on the device, so the free space below counts only the patch.
    ASSERT_EQ(shell("sync -f " + quoted(root.string())), 0);
    struct stat before {};
    ASSERT_EQ(::stat((root / "big.bin").c_str(), &before), 0);
    const std::uint64_t free_before = free_bytes(root);

    FaultServer server;
    ASSERT_TRUE(server.start(guest_over(root)));
    const std::string patch(kMiB, 'p');
    const RawResponse res = request(
        "PATCH", "/dav/big.bin",
        {{"Content-Type", "application/x-sabredav-partialupdate"},
         {"X-Update-Range", "bytes=" + std::to_string(kAt) + "-" + std::to_string(kAt + kMiB - 1)}},
        patch);
    ASSERT_EQ(res.status, 204) << res.body;

    EXPECT_EQ(fs::file_size(root / "big.bin"), kFile);
    EXPECT_EQ(bytes_at(root / "big.bin", kAt, kMiB), patch);
    EXPECT_EQ(bytes_at(root / "big.bin", kAt - 4, 4), "oooo");
    EXPECT_EQ(bytes_at(root / "big.bin", kAt + kMiB, 4), "oooo");
    struct stat after {};
    ASSERT_EQ(::stat((root / "big.bin").c_str(), &after), 0);
    // A new file took the name, sharing all but the patched blocks.
    EXPECT_NE(after.st_ino, before.st_ino);
    ASSERT_EQ(shell("sync -f " + quoted(root.string())), 0);
    EXPECT_LT(free_before - free_bytes(root), 64 * kMiB);
    EXPECT_EQ(names_in(root), (std::set<std::string>{"big.bin"}));
    server.process->kill();
}

}  // namespace
}  // namespace orvi::test
