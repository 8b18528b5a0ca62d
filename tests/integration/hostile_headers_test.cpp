// Request heads built to exhaust the server: floods of header fields,
// single oversized lines, a head that never ends. Each gets an error answer
// or a closed connection, never a connection left hanging, and other clients
// are served all the while.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

constexpr std::size_t kKiB = 1024;

std::string fields_of(std::size_t count, std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += "X-F" + std::to_string(i) + ": " + std::string(value) + "\r\n";
    return out;
}

// Sends what it can of `bytes` (the server may stop reading and close), then
// reads one answer. nullopt when the connection closed or was reset without
// a complete one.
std::optional<RawResponse> send_hostile(Client& c, const std::string& bytes) {
    try {
        c.send(bytes);
    } catch (const std::system_error&) {
        // EPIPE or ECONNRESET: the server closed while we were still sending.
    }
    try {
        return c.read_response();
    } catch (const std::system_error&) {
        return std::nullopt;
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).starts_with("timed out")) throw;
        return std::nullopt;  // closed inside or before a response head
    }
}

class HostileHeaders : public GuestDavFixture {
protected:
    HostileHeaders() : GuestDavFixture("orvi-hostile-headers", 2) {}
    void SetUp() override {
        write_file(root() / "f.txt", "f");
        GuestDavFixture::SetUp();
    }
};

TEST_F(HostileHeaders, OversizedHeadsAreRefusedAndClosed) {
    const std::string start = "GET /dav/f.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"many_small_fields_past_the_limit", start + fields_of(20'000, "v") + "\r\n"},
        {"one_field_of_100_KiB", start + "X-Big: " + std::string(100 * kKiB, 'a') + "\r\n\r\n"},
        {"a_target_of_100_KiB",
         "GET /dav/" + std::string(100 * kKiB, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"a_field_name_of_100_KiB", start + std::string(100 * kKiB, 'N') + ": v\r\n\r\n"},
        {"a_head_without_end", start + "X-Open: " + std::string(1024 * kKiB, 'a')},
        {"many_continuation_lines", start + "X-Folded: a\r\n" +
                                        [] {
                                            std::string folds;
                                            for (int i = 0; i < 20'000; ++i) folds += " b\r\n";
                                            return folds;
                                        }() +
                                        "\r\n"},
    };
    // Opened first and used after each case: a flood never blocks others.
    Client bystander = connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client attacker = connect();
        const std::optional<RawResponse> r = send_hostile(attacker, c.bytes);
        if (r) {
            EXPECT_EQ(r->status, 400);
            EXPECT_TRUE(attacker.peer_closed());
        }
        bystander.send("GET /dav/f.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(bystander.read_response().body, "f");
    }
}

// Thousands of fields within the limit are a valid request: they are all
// parsed, the request is served, and the connection stays usable.
TEST_F(HostileHeaders, ThousandsOfFieldsWithinTheLimitAreServed) {
    Client c = connect();
    for (const std::size_t count : {std::size_t(2'000), std::size_t(5'000)}) {
        SCOPED_TRACE(count);
        c.send("GET /dav/f.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields_of(count, "v") + "\r\n");
        RawResponse r = c.read_response();
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "f");
    }
    // A thousand Authorization fields: only the first counts, and a guest server
    // ignores them all.
    std::string auth;
    for (int i = 0; i < 1'000; ++i) auth += "Authorization: Basic YTpi\r\n";
    c.send("PROPFIND /dav/f.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nDepth: 0\r\n" + auth + "\r\n");
    EXPECT_EQ(c.read_response().status, 207);
}

// Many clients flooding at once: each is refused or closed, and a request
// made while they are at it is answered.
TEST_F(HostileHeaders, ConcurrentFloodsLeaveTheServerServing) {
    const std::string flood = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields_of(20'000, "v");
    std::vector<Client> attackers;
    for (int i = 0; i < 16; ++i) {
        attackers.push_back(connect());
        try {
            attackers.back().send(flood.substr(0, 48 * kKiB));  // below the limit: all pending
        } catch (const std::system_error&) {
        }
    }
    RawResponse r = fetch("127.0.0.1", server_->port(), make_request("GET", "/dav/f.txt"));
    EXPECT_EQ(r.body, "f");
    for (Client& a : attackers) {
        const std::optional<RawResponse> answer = send_hostile(a, flood.substr(48 * kKiB));
        if (answer) {
            EXPECT_EQ(answer->status, 400);
        }
        EXPECT_TRUE(a.peer_closed());
    }
}

}  // namespace
}  // namespace orvi::test
