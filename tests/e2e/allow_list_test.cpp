// The client address allow-list against real peer addresses: the namespace's
// loopback answers on all of 127.0.0.0/8, so a client bound to 127.0.0.2 is a
// second host.
#include "e2e/test_server.hpp"

namespace orvi::test {
namespace {

constexpr std::string_view kOther = "127.0.0.2";

void expect_access_denied(const RawResponse& res) {
    EXPECT_EQ(res.status, 403);
    EXPECT_EQ(res.body, "Access denied");
    EXPECT_EQ(res.field("content-type"), "text/plain; charset=utf-8");
    expect_policy_headers(res);
}

TEST(AllowList, RefusedClientGets403OnEveryHandler) {
    TestServer server;
    ASSERT_TRUE(server.start({"--allow", "127.0.0.1"}));
    struct Case {
        const char* method;
        const char* target;
        const char* body;
    };
    // Each would be 200, 400, 401 or 404 for an admitted client.
    const Case cases[] = {
        {"GET", "/", ""},        {"GET", "/editor", ""},
        {"GET", "/edit", ""},    {"GET", "/favicon.svg", ""},
        {"GET", "/nothing", ""}, {"GET", "/a/../index.html", ""},
        {"POST", "/rpc", "{}"},  {"PUT", "/dav/a.md", "text"},
        {"GET", "/dav/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        expect_access_denied(request(c.method, c.target, {}, c.body, kOther));
    }

    EXPECT_EQ(request("GET", "/").status, 200);
    EXPECT_EQ(request("GET", "/", {}, {}, "127.0.0.1").status, 200);
}

TEST(AllowList, RefusedClientStillGetsPreflightAnswers) {
    TestServer server;
    ASSERT_TRUE(server.start({"--allow", "127.0.0.1"}));
    for (const char* target : {"/", "/dav/", "/rpc", "/nothing"}) {
        SCOPED_TRACE(target);
        RawResponse res = request("OPTIONS", target, {}, {}, kOther);
        EXPECT_EQ(res.status, 200);
        expect_policy_headers(res);
    }
}

// The address family is part of an entry: an IPv4 peer never matches an
// IPv6 entry, not even its IPv4-mapped form.
TEST(AllowList, AdmitsExactlyTheListedAddresses) {
    struct Case {
        std::vector<std::string> args;
        std::string_view client;
        int status;
    };
    const Case cases[] = {
        {{}, kOther, 200},
        {{"-a", "127.0.0.1"}, "127.0.0.1", 200},
        {{"-a", "::1"}, "127.0.0.1", 403},
        {{"-a", "::ffff:127.0.0.1"}, "127.0.0.1", 403},
        {{"-a", "127.0.0.2", "-a", "127.0.0.1", "-a", "127.0.0.2"}, kOther, 200},
        {{"-a", "127.0.0.2", "-a", "127.0.0.1", "-a", "127.0.0.2"}, "127.0.0.1", 200},
        {{"--allow=127.0.0.3"}, kOther, 403},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " from " + std::string(c.client));
        TestServer server;
        ASSERT_TRUE(server.start(c.args));
        EXPECT_EQ(request("GET", "/favicon.svg", {}, {}, c.client).status, c.status);
    }
}

}  // namespace
}  // namespace orvi::test
