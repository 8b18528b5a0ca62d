// Small reads answered on the connection thread from the kernel's caches:
// they need no pool thread at all, and they answer byte for byte what the
// pool would have answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <ctime>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

#include "content/root_fs.hpp"
#include "support/page_cache.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace asio = boost::asio;

// Keeps every thread of the pool busy until it goes, so anything that
// needs the pool meanwhile waits.
class PoolBlocker {
public:
    PoolBlocker(http::BlockingPool& pool, std::size_t threads) : started_(std::ptrdiff_t(threads)) {
        for (std::size_t i = 0; i < threads; ++i) {
            asio::co_spawn(
                ioc_,
                [&]() -> asio::awaitable<void> {
                    co_await pool.run([&] {
                        started_.count_down();
                        std::unique_lock lock(mutex_);
                        released_cv_.wait(lock, [&] { return released_; });
                    });
                },
                asio::detached);
        }
        thread_ = std::thread([this] { ioc_.run(); });
        started_.wait();
    }
    ~PoolBlocker() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        released_cv_.notify_all();
        thread_.join();
    }

private:
    asio::io_context ioc_{1};
    std::latch started_;
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::thread thread_;
};

constexpr std::size_t kPoolThreads = 4;

struct Probe {
    const char* name;
    const char* method;
    const char* target;
    Headers fields;
    const char* body = "";
};

// The status line, the fields but Date, and the body.
std::string without_date(const RawResponse& r) {
    std::string out = std::to_string(r.status) + " " + r.reason + "\n";
    for (const auto& [name, value] : r.fields)
        if (name != "date" && name != "Date") out += name + ": " + value + "\n";
    return out + "\n" + r.body;
}

class CacheServedReadsTest : public FileApiFixture {
protected:
    CacheServedReadsTest() : FileApiFixture("orvi-cached", kPoolThreads) {}

    void SetUp() override {
        FileApiFixture::SetUp();
        std::filesystem::create_directory(root() / "docs");
        write_file(root() / "docs/note.txt", std::string(2048, 'n'));
        write_file(root() / "big.bin", random_bytes(200 * 1024, 7));
        write_file(root() / "empty.txt", "");
        for (const char* name : {"docs/note.txt", "big.bin", "empty.txt"}) {
            // Read since its last change, as a served file soon is: another
            // read then writes no access time.
            const std::time_t now = std::time(nullptr);
            const timespec times[2] = {{now + 60, 0}, {now - 60, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (root() / name).c_str(), times, 0), 0);
        }
        // Warms the caches (and the pool's notes on the mount) with one
        // answer of each.
        for (const Probe& p : probes()) ask(p);
    }
    void TearDown() override { content::force_cache_misses(false); }

    RawResponse ask(const Probe& p) { return send(p.method, p.target, p.fields, p.body); }

    std::vector<Probe> probes() const {
        const std::string tag = "\"" + entity_tag_of(root() / "docs/note.txt") + "\"";
        const char* depth0 =
            "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><allprop/></propfind>";
        return {
            {"GET", "GET", "/dav/docs/note.txt", {}},
            {"GET empty", "GET", "/dav/empty.txt", {}},
            {"HEAD", "HEAD", "/dav/docs/note.txt", {}},
            {"HEAD of a large file", "HEAD", "/dav/big.bin", {}},
            {"GET of a large file", "GET", "/dav/big.bin", {}},
            {"range", "GET", "/dav/docs/note.txt", {{"Range", "bytes=10-19"}}},
            {"two ranges", "GET", "/dav/docs/note.txt", {{"Range", "bytes=0-1,5-6"}}},
            {"416", "GET", "/dav/docs/note.txt", {{"Range", "bytes=9000-"}}},
            {"304", "GET", "/dav/docs/note.txt", {{"If-None-Match", tag}}},
            {"412", "GET", "/dav/docs/note.txt", {{"If-Match", "\"other\""}}},
            {"collection without slash", "GET", "/dav/docs", {}},
            {"PROPFIND file", "PROPFIND", "/dav/docs/note.txt", {{"Depth", "0"}}, depth0},
            {"PROPFIND collection", "PROPFIND", "/dav/docs/", {{"Depth", "0"}}},
            {"PROPFIND root", "PROPFIND", "/dav/", {{"Depth", "0"}}, depth0},
            {"file endpoint", "GET", "/api/file?path=docs/note.txt", {}},
            {"file endpoint, empty", "GET", "/api/file?path=empty.txt", {}},
        };
    }
};

// Whether the kernel tells which pages are cached (cachestat, Linux 6.5):
// without it a large file is always sent from the pool.
bool kernel_tells_cached_pages() {
    std::uint64_t range[2] = {0, 0}, counts[5];
    return ::syscall(451, 0, range, counts, 0) == 0 || errno != ENOSYS;
}

TEST_F(CacheServedReadsTest, AnsweredWithEveryPoolThreadBusy) {
    const bool sends_large_files = kernel_tells_cached_pages();
    PoolBlocker blocker(pool_, kPoolThreads);
    for (const Probe& p : probes()) {
        SCOPED_TRACE(p.name);
        if (!sends_large_files && std::string_view(p.name) == "GET of a large file") continue;
        const RawResponse r = ask(p);  // a request waiting for the pool times out
        EXPECT_LT(r.status, 500);
    }
}

TEST_F(CacheServedReadsTest, SameAnswerAsThePool) {
    for (const Probe& p : probes()) {
        SCOPED_TRACE(p.name);
        const std::string quick = without_date(ask(p));
        content::force_cache_misses(true);
        const std::string pooled = without_date(ask(p));
        content::force_cache_misses(false);
        EXPECT_EQ(quick, pooled);
    }
}

// Pages dropped from the page cache: the quick path gives up and the pool
// reads the file from the disk, with the same bytes.
TEST_F(CacheServedReadsTest, DroppedPagesAreReadOnThePool) {
    const std::string expected = read_file(root() / "docs/note.txt");
    for (const char* target : {"/dav/docs/note.txt", "/api/file?path=docs/note.txt"}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(evict_pages(root() / "docs/note.txt"));
        const RawResponse r = send("GET", target);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, expected);
    }
}

// A file changed since it was last read: reading it writes its access time
// (the mount's rule), which may wait for the disk. The GET is answered from
// the caches all the same, and the access time is written afterwards on the
// pool, as a read there would have written it.
TEST_F(CacheServedReadsTest, ChangedFileAnsweredBeforeItsAccessTime) {
    const std::filesystem::path path = root() / "docs/note.txt";
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(path.c_str(), &vfs), 0);
    struct stat before {};
    {
        const std::time_t now = std::time(nullptr);
        const timespec times[2] = {{now - 3600, 0}, {now - 60, 0}};  // read before its change
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        PoolBlocker blocker(pool_, kPoolThreads);
        const RawResponse r = send("GET", "/dav/docs/note.txt");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, std::string(2048, 'n'));
    }
    if (vfs.f_flag & ST_NOATIME) GTEST_SKIP() << "the mount writes no access times";
    // Written once the pool is free again.
    pool_.wait_idle();
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_GT(after.st_atim.tv_sec, before.st_atim.tv_sec);
}

// A name served or written as a regular file is opened at once the next
// time; when it leads to something else by then, the answer is that thing's,
// and a FIFO put there is never waited on.
TEST_F(CacheServedReadsTest, NameReplacedAfterItWasServed) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*replace)(const fs::path& p);
        int status;
        const char* body;
    };
    const Case cases[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 405, nullptr},
        {"another file", [](const fs::path& p) { write_file(p, "replaced"); }, 200, "replaced"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, 302, nullptr},
        {"link to a file", [](const fs::path& p) { fs::create_symlink("docs/note.txt", p); }, 200,
         nullptr},
        {"nothing", [](const fs::path&) {}, 404, nullptr},
    };
    const fs::path path = root() / "swapped.txt";
    for (const bool by_put : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) +
                         (by_put ? ", name learnt from a PUT" : ", from GETs"));
            if (by_put) {
                EXPECT_EQ(send("PUT", "/dav/swapped.txt", {}, "first").status, 201);
            } else {
                write_file(path, "first");
                const std::time_t now = std::time(nullptr);
                const timespec times[2] = {{now + 60, 0}, {now - 60, 0}};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }
            // After a PUT, the next GET is the first one to open the name.
            if (!by_put) {
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(send("GET", "/dav/swapped.txt").body, "first");
            }
            fs::remove(path);
            c.replace(path);
            const RawResponse r = send("GET", "/dav/swapped.txt");
            EXPECT_EQ(r.status, c.status);
            if (c.body) {
                EXPECT_EQ(r.body, c.body);
            }
            fs::remove(path);
        }
}

}  // namespace
}  // namespace orvi::test
