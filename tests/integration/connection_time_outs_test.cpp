// Clients that stop sending are closed once their limit passes; clients
// that send a head a byte at a time cannot hold more than a fixed number of
// connections. Each case shortens only the limit it is about, so the other
// requests in it are never at risk on a slow machine.
#include <gtest/gtest.h>

#include <string>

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
