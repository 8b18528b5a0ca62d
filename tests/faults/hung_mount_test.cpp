// A mount inside the content directory whose server stops answering (a
// FUSE file system of the tests' own, hang_fs): a request for a file there
// waits, and every other client is answered meanwhile; so they are while the
// change feed's watcher waits there and its last listener leaves. Clients
// asking about the mount take only a few of the metadata workers.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "content/mount_waits.hpp"
#include "faults/fault_server.hpp"
#include "faults/mounts.hpp"
#include "faults/process_view.hpp"

extern char** environ;

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// hang_fs over `at`, unmounted when the object goes.
class HangingMount {
public:
    HangingMount(const fs::path& at, const fs::path& hold) : at_(at) {
        const char* program = std::getenv("ORVI_HANG_FS");
        if (program == nullptr || *program == '\0')
            throw std::runtime_error("ORVI_HANG_FS must name the file system program");
        // Every status reaches the file system; names stay cached, as on a
        // network mount whose server went away after they were looked up.
        std::vector<std::string> args = {
            program, hold.string(), at.string(),
            "-f",    "-o",          "attr_timeout=0,entry_timeout=3600,negative_timeout=0"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program, nullptr, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start hang_fs");
    }
    // The mount point was moved (a folder above it renamed) to `to`.
    void moved_to(const fs::path& to) { at_ = to; }
    ~HangingMount() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::umount2(at_.c_str(), MNT_DETACH);  // in case it could not unmount itself
    }
    HangingMount(const HangingMount&) = delete;
    HangingMount& operator=(const HangingMount&) = delete;

private:
    fs::path at_;
    pid_t pid_ = -1;
};

// Threads of `pid` waiting for a FUSE answer (their wait channel).
int threads_in_fuse(pid_t pid) {
    int n = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        if (file_bytes(task.path() / "wchan").find("fuse") != std::string::npos ||
            file_bytes(task.path() / "wchan") == "request_wait_answer")
            ++n;
    return n;
}

// Sockets the process holds open.
std::size_t sockets_of(pid_t pid) {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (fs::read_symlink(fd.path(), ec).string().starts_with("socket:")) ++n;
    return n;
}

// Reads an event stream until it has carried `text`; fails after 30 s or
// when it ends, with what it carried.
::testing::AssertionResult stream_says(Client& client, std::string_view text) {
    std::string seen;
    while (!seen.ends_with(text)) {
        pollfd p{client.fd(), POLLIN, 0};
        char byte = 0;
        if (::poll(&p, 1, 30'000) != 1 || ::recv(client.fd(), &byte, 1, 0) != 1)
            return ::testing::AssertionFailure() << "the stream carried only: " << seen;
        seen += byte;
    }
    return ::testing::AssertionSuccess();
}

class HungMount : public ::testing::Test {
protected:
    void SetUp() override {
        if (!private_mounts_available()) GTEST_SKIP() << private_mounts_reason();
        write_bytes(content_.path() / "doc.txt", "doc");
        fs::create_directory(content_.path() / "mnt");
        mount_.emplace(content_.path() / "mnt", hold_);
        ASSERT_TRUE(eventually([&] { return fs::exists(content_.path() / "mnt" / "fast.txt"); }));
        ASSERT_TRUE(server_.start(guest_over(content_.path(), true)));
    }
    void TearDown() override {
        fs::remove(hold_);  // lets anything still waiting go
    }

    TempDir work_{"orvi-hang"};
    const fs::path hold_ = work_.path() / "hold";
    const fs::path reached_ = work_.path() / "hold.reached";
    TempDir content_{"orvi-content"};
    std::optional<HangingMount> mount_;
    std::optional<HangingMount> second_mount_;
    FaultServer server_;
};

TEST_F(HungMount, OtherClientsAreAnsweredWhileOneWaits) {
    const struct {
        const char* name;
        std::string request;
    } hung[] = {
        {"dav_get", make_request("GET", "/dav/mnt/slow.txt")},
        {"dav_propfind", make_request("PROPFIND", "/dav/mnt/slow.txt", {{"Depth", "0"}})},
        {"file_read", make_request("GET", "/api/file?path=mnt/slow.txt")},
    };
    for (const auto& h : hung) {
        SCOPED_TRACE(h.name);
        // Looked up once while the server answers, so the name is cached.
        {
            Client warm = Client::connect(kHost, kPort);
            warm.send(h.request);
            const int status = warm.read_response().status;
            EXPECT_TRUE(status == 200 || status == 207) << status;
        }
        write_bytes(hold_, "");
        Client waiting = Client::connect(kHost, kPort);
        waiting.send(h.request);
        ASSERT_TRUE(eventually([&] { return fs::exists(reached_); }));

        // The request is held inside the file system now; the others are not.
        EXPECT_EQ(request("GET", "/dav/doc.txt").body, "doc");
        EXPECT_EQ(request("GET", "/dav/mnt/fast.txt").body, "fast");
        EXPECT_EQ(request("GET", "/api/files?path=").status, 200);
        EXPECT_EQ(request("PROPFIND", "/dav/", {{"Depth", "1"}}).status, 207);
        EXPECT_EQ(request("GET", "/").status, 200);

        fs::remove(hold_);
        fs::remove(reached_);
        waiting.set_timeout(std::chrono::seconds(30));
        const int status = waiting.read_response().status;
        EXPECT_TRUE(status == 200 || status == 207) << status;
    }
}

// Every data worker of the server waits inside the file system; answers
// that need no file's contents still come.
TEST_F(HungMount, MetadataAnswersWhileEveryDataWorkerWaits) {
    constexpr int kWaiting = 24;  // more than the pool's 16 data workers
    {
        // Cached, as names looked up and read before: the miss is known
        // from memory, and the file's access time need not be written.
        EXPECT_EQ(request("GET", "/dav/missing.txt").status, 404);
        EXPECT_EQ(request("GET", "/dav/doc.txt").status, 200);
        EXPECT_EQ(request("GET", "/dav/mnt/slow.txt").status, 200);
    }
    write_bytes(hold_, "");
    std::vector<Client> waiting;
    for (int i = 0; i < kWaiting; ++i) {
        waiting.push_back(Client::connect(kHost, kPort));
        waiting.back().send(make_request("GET", "/dav/mnt/slow.txt"));
    }
    ASSERT_TRUE(eventually([&] { return threads_in_fuse(server_.pid()) >= 16; }))
        << threads_in_fuse(server_.pid()) << " of the server's threads wait in the file system";

    const struct {
        const char* method;
        const char* target;
        int status;
    } answered[] = {
        {"GET", "/dav/doc.txt", 200},
        {"GET", "/dav/missing.txt", 404},
        {"PROPFIND", "/dav/", 207},
        {"GET", "/api/files?path=", 200},
    };
    for (const auto& a : answered) {
        SCOPED_TRACE(std::string(a.method) + " " + a.target);
        try {
            EXPECT_EQ(request(a.method, a.target, {{"Depth", "1"}}).status, a.status);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();  // no answer while the data workers wait
        }
    }

    fs::remove(hold_);
    for (Client& c : waiting) {
        c.set_timeout(std::chrono::seconds(30));
        EXPECT_EQ(c.read_response().status, 200);
    }
}

// Resets the client's connection, so the server's next write to it fails.
void reset(std::optional<Client>& client) {
    const linger now{1, 0};
    ::setsockopt(client->fd(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    client.reset();
}

// The feed's watcher walks into a folder moved into the root from
// elsewhere, with a hanging mount inside; the last listener leaves while it
// waits there. Stopping the watcher waits for nothing on the network
// thread: every client is answered. A new listener, whose watcher waits in
// the mount before its "ready", is let go of when it leaves too; once the
// mount answers, the next one hears changes.
TEST_F(HungMount, TheWatcherWaitingInAMountHoldsUpNobodyWhenTheLastListenerLeaves) {
    const fs::path away = work_.path() / "away";
    fs::create_directories(away / "mnt");
    second_mount_.emplace(away / "mnt", hold_);
    ASSERT_TRUE(eventually([&] { return fs::exists(away / "mnt" / "fast.txt"); }));
    const std::size_t sockets = sockets_of(server_.pid());
    // Each reset client is found gone at its stream's next heartbeat.
    const auto let_go = [&](const char* who) {
        return eventually([&] { return sockets_of(server_.pid()) == sockets; },
                          std::chrono::seconds(60))
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << who << " is still held:\n"
                                                   << describe_descriptors(server_.pid());
    };

    std::optional<Client> listener = Client::connect(kHost, kPort);
    listener->send(make_request("GET", "/api/events"));
    ASSERT_TRUE(stream_says(*listener, "event: ready\n"));
    write_bytes(hold_, "");
    fs::rename(away, content_.path() / "away");
    second_mount_->moved_to(content_.path() / "away" / "mnt");
    ASSERT_TRUE(eventually([&] { return fs::exists(reached_); }))
        << "the watcher walks into the mount";
    reset(listener);
    ASSERT_TRUE(let_go("the listener"));
    EXPECT_EQ(request("GET", "/dav/doc.txt").body, "doc");
    EXPECT_EQ(request("GET", "/api/files?path=").status, 200);

    std::optional<Client> early = Client::connect(kHost, kPort);
    early->send(make_request("GET", "/api/events"));
    ASSERT_TRUE(stream_says(*early, "text/event-stream"));
    reset(early);
    ASSERT_TRUE(let_go("a listener gone before its watcher was ready"));
    EXPECT_EQ(request("GET", "/").status, 200);

    fs::remove(hold_);
    Client later = Client::connect(kHost, kPort);
    later.send(make_request("GET", "/api/events"));
    ASSERT_TRUE(stream_says(later, "event: ready\n"));
    write_bytes(content_.path() / "doc.txt", "changed");
    EXPECT_TRUE(stream_says(later, R"("path":"doc.txt")"));
}

// Clients asking for statuses on the hung mount take only a few of the
// metadata workers; the rest are told to retry, and listings of the root's
// own files are still answered.
TEST_F(HungMount, OnlyAFewMetadataWorkersWaitOnTheMount) {
    constexpr int kAsking = 6;  // more than the 4 metadata workers
    constexpr int kMayWait = int(content::kMountWaitsAtOnce);
    const std::string status = make_request("PROPFIND", "/dav/mnt/slow.txt", {{"Depth", "0"}});
    {
        Client warm = Client::connect(kHost, kPort);
        warm.send(status);
        EXPECT_EQ(warm.read_response().status, 207);
    }
    write_bytes(hold_, "");
    std::vector<Client> asking;
    for (int i = 0; i < kAsking; ++i) {
        asking.push_back(Client::connect(kHost, kPort));
        asking.back().send(status);
    }
    // The clients with an answer waiting to be read.
    const auto answered = [&] {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < asking.size(); ++i) {
            pollfd p{asking[i].fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) out.push_back(i);
        }
        return out;
    };
    ASSERT_TRUE(eventually([&] { return answered().size() == kAsking - kMayWait; }))
        << answered().size() << " answered";
    // Those two wait inside the file system (the start-up sweep, when late,
    // may wait there too).
    EXPECT_GE(std::atoi(file_bytes(reached_).c_str()), kMayWait);
    const std::vector<std::size_t> refused = answered();
    for (std::size_t i : refused) {
        const RawResponse res = asking[i].read_response();
        EXPECT_EQ(res.status, 503);
        EXPECT_EQ(res.field("retry-after"), "1");
    }
    EXPECT_EQ(request("PROPFIND", "/dav/", {{"Depth", "1"}}).status, 207);
    EXPECT_EQ(request("GET", "/api/files?path=").status, 200);
    EXPECT_EQ(request("GET", "/api/files?path=mnt").status, 503);

    fs::remove(hold_);
    for (std::size_t i = 0; i < asking.size(); ++i) {
        if (std::find(refused.begin(), refused.end(), i) != refused.end()) continue;
        asking[i].set_timeout(std::chrono::seconds(30));
        EXPECT_EQ(asking[i].read_response().status, 207);
    }
}

}  // namespace
}  // namespace orvi::test
