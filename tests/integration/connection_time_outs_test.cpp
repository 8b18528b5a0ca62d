// Clients that stop sending, or stop taking their answer, are closed once
// their limit passes; clients that send a head a byte at a time cannot hold
// more than a fixed number of connections. Each case shortens only the limit it is about, so the
// other requests in it are never at risk on a slow machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <fstream>
#include <string>

#include "support/open_descriptors.hpp"
#include "support/server_fixture.hpp"
#include "support/tcp_queues.hpp"

namespace orvi::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kShort = 200ms;

class ConnectionTimeOuts : public ServerFixture {
protected:
    ConnectionTimeOuts() : ServerFixture("orvi-time-outs", 2) {}
    void SetUp() override { write_file(root() / "doc.txt", "doc"); }

    // Waits until the server has read everything `c` sent.
    bool read_by_server(std::uint16_t port, const Client& c) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (unread_bytes(port, local_port_of(c.fd())).value_or(1) == 0) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
};

TEST_F(ConnectionTimeOuts, SilentClientsAreClosed) {
    const std::string get = make_request("GET", "/dav/doc.txt");
    const struct {
        const char* name;
        http::ConnectionLimits limits;
        std::string first;    // a whole request, answered before the silence
        std::string silence;  // then these bytes, and nothing more
    } cases[] = {
        {"head_never_finished",
         [] {
             http::ConnectionLimits l;
             l.head = kShort;
             return l;
         }(),
         "", "GET /dav/doc.txt HTTP/1.1\r\nHost: 127"},
        {"nothing_sent",
         [] {
             http::ConnectionLimits l;
             l.head = kShort;
             return l;
         }(),
         "", ""},
        {"idle_after_an_answer",
         [] {
             http::ConnectionLimits l;
             l.idle = kShort;
             return l;
         }(),
         get, ""},
        {"second_head_never_finished",
         [] {
             http::ConnectionLimits l;
             l.head = kShort;
             l.idle = 60s;
             return l;
         }(),
         get, "GET /dav/doc.txt HTTP/1.1\r\n"},
        {"body_stops",
         [] {
             http::ConnectionLimits l;
             l.body_pause = kShort;
             return l;
         }(),
         "", "PUT /dav/doc.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\nhalf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = start_guest_dav_server(root(), pool_, c.limits);
        Client client = Client::connect("127.0.0.1", server->port());
        if (!c.first.empty()) {
            client.send(c.first);
            EXPECT_EQ(client.read_response().status, 200);
        }
        if (!c.silence.empty()) client.send(c.silence);
        // A stopped body gets its answer; a silent head or an idle
        // connection is closed without one.
        if (std::string(c.name) == "body_stops") {
            EXPECT_EQ(client.read_response().status, 400);
        }
        EXPECT_TRUE(client.peer_closed(10s));
        EXPECT_EQ(read_file(root() / "doc.txt"), "doc");
        // Meanwhile nothing else was affected.
        EXPECT_EQ(fetch_local(server->port(), "GET", "/dav/doc.txt").status, 200);
    }
}

// The client's reads wait (for at most 30 s each) instead of failing at once.
void wait_in_reads(const Client& c) {
    ::fcntl(c.fd(), F_SETFL, ::fcntl(c.fd(), F_GETFL) & ~O_NONBLOCK);
    const timeval limit{30, 0};
    ::setsockopt(c.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Reads until the server closes or resets; the bytes read.
std::size_t read_to_end(const Client& c) {
    wait_in_reads(c);
    std::size_t total = 0;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::recv(c.fd(), buf, sizeof buf, 0);
        if (n <= 0) return total;
        total += std::size_t(n);
    }
}

// A client that asks for a large answer and never reads it: the server
// gives up once nothing moves for the write limit, and lets go of what the
// answer held (the file it sends from, the folder it lists).
TEST_F(ConnectionTimeOuts, ClientThatStopsReadingIsClosed) {
    constexpr std::size_t kFileSize = 64 << 20;
    constexpr int kMembers = 40'000;
    {
        std::ofstream big(root() / "big.bin", std::ios::binary);
        const std::string block(1 << 20, 'b');
        for (std::size_t i = 0; i < kFileSize; i += block.size()) big << block;
    }
    std::filesystem::create_directory(root() / "many");
    for (int i = 0; i < kMembers; ++i) std::ofstream(root() / "many" / std::to_string(i));

    http::ConnectionLimits limits;
    limits.write_stall = kShort;
    auto server = start_guest_dav_server(root(), pool_, limits);
    const RawResponse listing =
        fetch_local(server->port(), "PROPFIND", "/dav/many/", {{"Depth", "1"}});
    ASSERT_EQ(listing.status, 207);
    const struct {
        const char* name;
        std::string request;
        std::filesystem::path held;  // what the answer keeps open while it is sent
        std::size_t whole;           // at least the length of its body
    } cases[] = {
        {"file", make_request("GET", "/dav/big.bin"), root() / "big.bin", kFileSize},
        {"listing", make_request("PROPFIND", "/dav/many/", {{"Depth", "1"}}), root() / "many",
         listing.body.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client = Client::connect("127.0.0.1", server->port());
        client.send(c.request);
        // Held while the answer waits for the client, let go once it gave up.
        EXPECT_EQ(await_descriptors(c.held.native(), 1), 1);
        int open = 1;
        for (int i = 0; i < 6 && open != 0; ++i) open = await_descriptors(c.held.native(), 0);
        EXPECT_EQ(open, 0);
        // The answer was cut: what the client gets ends early.
        EXPECT_LT(read_to_end(client), c.whole);
        // Meanwhile nothing else was affected.
        EXPECT_EQ(fetch_local(server->port(), "GET", "/dav/doc.txt").status, 200);
    }
}

// A client that reads slowly, a little at a time, gets its whole answer:
// the write limit counts from the last bytes it took, never from the start
// of the answer or of a write that waits for room.
TEST_F(ConnectionTimeOuts, SlowReaderGetsTheWholeAnswer) {
    constexpr std::size_t kFileSize = 16 << 20;
    {
        std::ofstream big(root() / "big.bin", std::ios::binary);
        const std::string block(1 << 20, 'b');
        for (std::size_t i = 0; i < kFileSize; i += block.size()) big << block;
    }
    http::ConnectionLimits limits;
    limits.write_stall = 500ms;
    auto server = start_guest_dav_server(root(), pool_, limits);
    Client client = Client::connect("127.0.0.1", server->port());
    client.send(make_request("GET", "/dav/big.bin", {{"Connection", "close"}}));
    wait_in_reads(client);
    // The pace of a slow client, about 1.6 MB/s for several times the
    // limit: the server's own writes wait far longer than the limit for
    // room, while the client keeps taking bytes.
    std::size_t got = 0;
    char buf[8 * 1024];
    while (got < (4u << 20)) {
        const ssize_t n = ::recv(client.fd(), buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << "cut after " << got << " bytes";
        got += std::size_t(n);
        std::this_thread::sleep_for(5ms);
    }
    got += read_to_end(client);
    EXPECT_GT(got, kFileSize);  // the head and every byte of the file
}

TEST_F(ConnectionTimeOuts, OldestUnfinishedHeadMakesRoom) {
    http::ConnectionLimits limits;
    limits.heads_in_progress = 3;
    auto server = start_guest_dav_server(root(), pool_, limits);
    const std::uint16_t port = server->port();
    // Three connections each start a head and stop, one after the other.
    std::vector<Client> slow;
    for (int i = 0; i < 3; ++i) {
        slow.push_back(Client::connect("127.0.0.1", port));
        slow.back().send("GET /dav/doc.txt HTTP/1.1\r\n");
        ASSERT_TRUE(read_by_server(port, slow.back()));
    }
    // A fourth makes room by closing the oldest.
    Client fourth = Client::connect("127.0.0.1", port);
    fourth.send("GET /dav/doc.txt HTTP/1.1\r\n");
    EXPECT_TRUE(slow[0].peer_closed(10s));
    // A well-behaved client is answered (closing the next oldest, slow[1]).
    EXPECT_EQ(fetch_local(port, "GET", "/dav/doc.txt").status, 200);
    EXPECT_TRUE(slow[1].peer_closed(10s));
    // The others are still served once they finish their heads.
    for (Client* c : {&slow[2], &fourth}) {
        c->send("Host: 127.0.0.1\r\n\r\n");
        RawResponse res = c->read_response();
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, "doc");
    }
}

}  // namespace
}  // namespace orvi::test
