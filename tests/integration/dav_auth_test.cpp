// What the WebDAV entry decides before the file service runs: the allow-list,
// guest mode and Basic credentials, spoken to over a real socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

#include "app/app_state.hpp"
#include "http/ip_address.hpp"
#include "support/server_fixture.hpp"
#include "webdav/service.hpp"

namespace orvi::test {
namespace {

using FieldList = std::vector<std::pair<std::string, std::string>>;

const std::pair<std::string, std::string> kGood{"Authorization", "Basic YWxpY2U6c2VjcmV0MQ=="};
const std::pair<std::string, std::string> kWrong{"Authorization", "Basic YWxpY2U6d3Jvbmc="};

class DavAuth : public ServerFixture {
protected:
    DavAuth() : ServerFixture("orvi-dav-auth", 2) {}
    struct Options {
        bool guest = false;
        const char* allow = nullptr;  // the one allowed address, or everyone
    };
    void start(Options o) {
        auto state = std::make_shared<app::AppState>();
        state->dav_user = "alice";
        state->dav_pass = "secret1";
        state->dav_guest = o.guest;
        if (o.allow) state->allowed_ips.insert(*http::parse_ip_literal(o.allow));
        state->dav_handler = std::make_shared<webdav::Service>(root().string(), pool_);
        server_ = std::make_unique<InProcessServer>(state, &pool_);
    }
};

TEST_F(DavAuth, RefusalIsExactlyTheChallenge) {
    start({});
    for (const FieldList& fields : {FieldList{}, FieldList{kWrong}}) {
        RawResponse r = send("PUT", "/dav/a.txt", fields);
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.body, "Unauthorized");
        EXPECT_EQ(r.field("www-authenticate"), "Basic realm=\"WebDAV\", charset=\"UTF-8\"");

        std::vector<std::string> names;
        for (const auto& [name, value] : r.fields) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            names.push_back(lower);
        }
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected = {
            "access-control-allow-credentials",
            "access-control-allow-origin",
            "content-length",
            "content-security-policy",
            "date",
            "vary",
            "www-authenticate",
            "x-frame-options",
        };
        EXPECT_EQ(names, expected);
    }
}

TEST_F(DavAuth, CredentialsAreCheckedBeforeThePathAndTheTargetArrivesWhole) {
    start({});
    // The service's own path rules answer 400 and 502; behind a refusal
    // neither is reached.
    EXPECT_EQ(send("GET", "/dav/a%2Fb").status, 401);
    EXPECT_EQ(send("GET", "/dav/a%2Fb", {kGood}).status, 400);
    EXPECT_EQ(send("GET", "/dav/a/../../x", {kGood}).status, 502);
    for (const char* target : {"/dav", "/dav/", "/dav/missing.txt"}) {
        SCOPED_TRACE(target);
        RawResponse r = send("GET", target, {kGood});
        EXPECT_NE(r.status, 401);
        EXPECT_FALSE(r.field("www-authenticate"));
    }
}

TEST_F(DavAuth, GuestModeAdmitsAnyAuthorization) {
    start({.guest = true});
    for (const FieldList& fields : {FieldList{}, FieldList{kWrong}}) {
        RawResponse r = send("GET", "/dav/a%2Fb", fields);
        EXPECT_EQ(r.status, 400);
        EXPECT_FALSE(r.field("www-authenticate"));
    }
}

TEST_F(DavAuth, RefusedAddressIsTurnedAwayWhateverItSends) {
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest);
        server_.reset();
        start({.guest = guest, .allow = "127.0.0.2"});
        RawResponse r = send("GET", "/dav/", {kGood});
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body, "Access denied");
    }
}

// Clients that send credentials only when challenged send the whole upload
// first; after the 401 they retry on the same connection, so the refused body
// is read and dropped, not left to break the connection.
TEST_F(DavAuth, RefusedUploadIsDrainedAndTheRetryUsesTheSameConnection) {
    start({});
    struct Case {
        const char* name;
        std::size_t size;
        bool chunked;
    };
    const std::vector<Case> cases = {
        {"two_bytes", 2, false},
        {"64_MiB", 64u << 20, false},
        {"chunked", 3u << 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body(c.size, 'x');
        auto put = [&](FieldList fields) {
            if (c.chunked) {
                fields.emplace_back("Transfer-Encoding", "chunked");
                return make_request("PUT", "/dav/up.bin", fields, {}) + chunked_body(body);
            }
            return make_request("PUT", "/dav/up.bin", fields, body);
        };
        Client conn = connect();
        conn.set_timeout(std::chrono::seconds(60));
        // Sent from another thread: the server answers before it reads, and a
        // single-threaded send of 64 MiB would block on a full socket buffer.
        // A send the server cut short fails the reads below, not the thread.
        const std::string requests = put({}) + put({kGood});
        std::jthread sender([&] {
            try {
                conn.send(requests);
            } catch (const std::exception&) {
            }
        });
        RawResponse refused = conn.read_response();
        RawResponse stored = conn.read_response();
        EXPECT_EQ(refused.status, 401);
        EXPECT_NE(refused.field("connection"), "close");
        EXPECT_EQ(stored.status, 201);
        EXPECT_EQ(std::filesystem::file_size(root() / "up.bin"), c.size);
        std::filesystem::remove(root() / "up.bin");
    }
}

// Asked to wait for 100 Continue, the client is refused before it sends
// anything; as it may never send the body, that connection ends.
TEST_F(DavAuth, RefusalBeforeAContinueSendsNoContinue) {
    start({});
    Client conn = connect();
    conn.send(
        "PUT /dav/up.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n"
        "Expect: 100-continue\r\n\r\n");
    RawResponse r = conn.read_response();
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.field("connection"), "close");
    EXPECT_FALSE(std::filesystem::exists(root() / "up.bin"));
}

TEST_F(DavAuth, OptionsNeedsNoCredentials) {
    start({.allow = "127.0.0.2"});
    RawResponse r = send("OPTIONS", "/dav/x");
    EXPECT_NE(r.status, 401);
    EXPECT_NE(r.status, 403);
    EXPECT_FALSE(r.field("www-authenticate"));
    EXPECT_FALSE(r.field("dav"));
}

}  // namespace
}  // namespace orvi::test
