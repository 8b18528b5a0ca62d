// Many clients that each try to make the server hold memory for them: an
// endless chunk-size line or trailer, an upload that stops half-way. While
// they are all connected the server's memory stays within a budget and a
// well-behaved client is answered.
#include <sys/socket.h>

#include <string>
#include <vector>

#include "faults/fault_server.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

constexpr int kClients = 200;
// Each hostile client offers this much; a server that kept it all would
// hold kClients times as much.
constexpr std::size_t kOffered = 1024 * 1024;
// What the server may hold for all of them together beyond its start.
constexpr std::size_t kBudget = 64 * 1024 * 1024;

struct Hostile {
    const char* name;
    std::string head;  // the request head and the start of its body
    char filler;       // then this byte, repeated, up to kOffered bytes
};

std::string chunked_post(std::string_view start) {
    return make_request("POST", "/rpc", {{"Transfer-Encoding", "chunked"}}) + std::string(start);
}

const std::vector<Hostile>& hostile_clients() {
    static const std::vector<Hostile> rows = {
        {"endless_chunk_extension", chunked_post("1;"), 'a'},
        {"endless_trailer", chunked_post("1\r\nx\r\n0\r\nX-Trailer: "), 'a'},
        // Announces 2 MiB and stops one byte short of half of it.
        {"stalled_upload",
         "PUT /dav/stalled.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2097152\r\n\r\n",
         'u'},
        // The same against the whole-body limit of the JSON-RPC endpoint.
        {"stalled_rpc_call",
         "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2097152\r\n\r\n", 'r'},
    };
    return rows;
}

class HostileClients : public ::testing::TestWithParam<Hostile> {
protected:
    void SetUp() override {
        write_bytes(content_.path() / "doc.txt", "doc");
        ASSERT_TRUE(server_.start(guest_over(content_.path())));
        ASSERT_EQ(request("GET", "/dav/doc.txt").status, 200);
        baseline_ = resident_bytes(server_.pid());
    }

    TempDir content_{"orvi-content"};
    FaultServer server_;
    std::size_t baseline_ = 0;
};

TEST_P(HostileClients, MemoryStaysBoundedAndOthersAreServed) {
    const Hostile& h = GetParam();
    std::vector<Client> clients;
    std::vector<std::size_t> sent(kClients, 0);
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(Client::connect(kHost, kPort));
        clients.back().send(h.head);
    }
    // Round after round, each client sends what the server will take
    // without waiting, until it has offered all or the server stopped it.
    const std::string piece(64 * 1024, h.filler);
    const std::size_t body = kOffered - 1;
    for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i < kClients; ++i) {
            if (sent[i] >= body) continue;
            const std::size_t want = std::min(piece.size(), body - sent[i]);
            const ssize_t n =
                ::send(clients[i].fd(), piece.data(), want, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent[i] += std::size_t(n);
                progress = true;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                sent[i] = body;  // closed by the server
            }
        }
        // Wait for the server to read what is queued before the next round.
        if (progress) {
            eventually([&] {
                for (const Client& c : clients)
                    if (unread_bytes(kPort, local_port(c)).value_or(0) > 0) return false;
                return true;
            });
        }
    }

    const std::size_t held = resident_bytes(server_.pid()) - baseline_;
    if (!kSanitized) {
        EXPECT_LT(held, kBudget) << "bytes held for " << kClients << " clients";
    }
    RawResponse res = request("GET", "/dav/doc.txt");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "doc");
    EXPECT_TRUE(server_.process->running()) << server_.process->stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileClients, ::testing::ValuesIn(hostile_clients()),
                         [](const auto& info) { return std::string(info.param.name); });

// More clients than may sit in the middle of a head, each having sent a
// line of one: the oldest are closed, others are answered, and the server
// keeps descriptors to spare.
TEST(SlowHeads, CannotLockOthersOut) {
    constexpr unsigned kFileLimit = 1024;
    constexpr int kSlow = 700;  // beyond the 512 heads in progress allowed
    TempDir content{"orvi-content"};
    write_bytes(content.path() / "doc.txt", "doc");
    FaultServer server;
    ASSERT_TRUE(server.start(guest_over(content.path()), with_open_file_limit(kFileLimit)));
    std::vector<Client> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.push_back(Client::connect(kHost, kPort));
        slow.back().send("GET /dav/doc.txt HTTP/1.1\r\n");
    }
    EXPECT_TRUE(slow.front().peer_closed(std::chrono::seconds(10)));
    RawResponse res = request("GET", "/dav/doc.txt");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "doc");
    EXPECT_LT(open_descriptors(server.pid()), std::size_t(kFileLimit) - 100);
    // The newest is still served once it finishes its head.
    slow.back().send("Host: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(slow.back().read_response().status, 200);
}

// Many clients finding names at once in a tree of deep, long names: what
// each walk queues costs a name, not a whole path, and only a few walks run
// at once (the others are told to retry).
TEST(LongPathFinds, MemoryStaysBounded) {
    constexpr int kFolders = 20'000;
    constexpr int kClients = 16;
    TempDir content{"orvi-content"};
    std::filesystem::path deep = content.path();
    for (char c = 'a'; c < 'a' + 14; ++c) deep /= std::string(250, c);
    std::filesystem::create_directories(deep);
    for (int i = 0; i < kFolders; ++i) {
        std::string name = std::to_string(i);
        name.resize(200, 'x');
        std::filesystem::create_directory(deep / name);
    }
    FaultServer server;
    ASSERT_TRUE(server.start(guest_over(content.path(), true)));
    ASSERT_EQ(request("GET", "/api/files?path=").status, 200);
    const std::size_t before = peak_resident_bytes(server.pid());

    std::vector<Client> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(Client::connect(kHost, kPort));
        clients.back().send(make_request("GET", "/api/find?path=&q=nothing-matches"));
    }
    int answered = 0, busy = 0;
    for (Client& c : clients) {
        c.set_timeout(std::chrono::seconds(60));
        const RawResponse res = c.read_response();
        if (res.status == 200) ++answered;
        if (res.status == 503) {
            ++busy;
            EXPECT_EQ(res.field("retry-after"), "1");
        }
    }
    EXPECT_EQ(answered + busy, kClients);
    EXPECT_GE(answered, 1);
    const std::size_t grown = peak_resident_bytes(server.pid()) - before;
    if (!kSanitized) {
        EXPECT_LT(grown, std::size_t(64) << 20) << "bytes at the peak of " << kClients << " finds";
    }
}

// The binary's test-only setting shortens every time-out.
class TestTimeOuts : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(content_.path() / "doc.txt", "doc");
        auto args = guest_over(content_.path());
        args.insert(args.end(), {"--test-time-outs", "200"});
        ASSERT_TRUE(server_.start(args));
    }

    TempDir content_{"orvi-content"};
    FaultServer server_;
};

TEST_F(TestTimeOuts, SilentConnectionIsClosed) {
    Client idle = Client::connect(kHost, kPort);
    idle.send(make_request("GET", "/favicon.svg"));
    EXPECT_EQ(idle.read_response().status, 200);
    EXPECT_TRUE(idle.peer_closed(std::chrono::seconds(10)));
}

// The write limit too: a client that never reads a large answer loses its
// connection.
TEST_F(TestTimeOuts, ClientThatNeverReadsIsLetGo) {
    write_bytes(content_.path() / "big.bin", std::string(std::size_t(64) << 20, 'b'));
    Client stalled = Client::connect(kHost, kPort);
    stalled.send(make_request("GET", "/dav/big.bin"));
    ASSERT_TRUE(eventually([&] { return server_.holds(stalled); }));
    EXPECT_TRUE(eventually([&] { return !server_.holds(stalled); }, std::chrono::seconds(30)));
    EXPECT_EQ(request("GET", "/dav/doc.txt").body, "doc");
}

}  // namespace
}  // namespace orvi::test
