// Method filters, preflight answers and the JSON-RPC placeholder, seen
// through the real binary's sockets.
#include "e2e/test_server.hpp"

namespace orvi::test {
namespace {

// Compared as one exact string, so the order of the methods counts too.
constexpr std::string_view kAllowedMethods =
    "GET,POST,DELETE,OPTIONS,PUT,PROPFIND,PROPPATCH,MKCOL,COPY,MOVE,LOCK,UNLOCK";
// The code is JSON-RPC's internal error. The text is 99 bytes long, the number the Content-Length
// check below expects, so the two change together.
constexpr std::string_view kRpcReply =
    R"({"error":{"code":-32603,"message":"Internal error: RPC proxy not yet implemented"},"jsonrpc":"2.0"})";

class Routing : public ::testing::Test {
protected:
    // Runs before each test, giving every test its own server.
    void SetUp() override { ASSERT_TRUE(server_.start()); }
    TestServer server_;
};

TEST_F(Routing, WrongMethodOnFixedPathIs405WithAllow) {
    struct Case {
        const char* method;
        const char* target;
        const char* allow;
    };
    // The query string must not affect which path is matched, and /rpc refuses HEAD along with
    // GET.
    const Case cases[] = {
        {"POST", "/", "GET,HEAD"},       {"PUT", "/editor", "GET,HEAD"},
        {"DELETE", "/edit", "GET,HEAD"}, {"POST", "/edit?file=a.md", "GET,HEAD"},
        {"GET", "/rpc", "POST"},         {"HEAD", "/rpc", "POST"},
        {"PUT", "/rpc", "POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse res = request(c.method, c.target);
        EXPECT_EQ(res.status, 405);
        // Comparing the full list of values demands exactly one Allow field, not merely one that
        // matches.
        EXPECT_EQ(res.fields_named("allow"), std::vector<std::string>{c.allow});
        EXPECT_EQ(res.body, "");
        // The method list belongs to preflight answers and must not leak into an ordinary refusal.
        EXPECT_EQ(res.field("access-control-allow-methods"), std::nullopt);
        expect_policy_headers(res);
    }
}

TEST_F(Routing, OptionsIsAnsweredByTheCrossOriginLayer) {
    struct Case {
        const char* target;
        // Empty means that no Allow field may be present at all.
        std::vector<std::string> allow;
    };
    // Unknown and unnormalised paths are included because OPTIONS must get 200 even where GET
    // would not.
    const Case cases[] = {
        {"/rpc", {"POST"}},      {"/", {"GET,HEAD"}},  {"/editor", {"GET,HEAD"}},
        {"/edit", {"GET,HEAD"}}, {"/dav/", {}},        {"/dav", {}},
        {"/nothing", {}},        {"/favicon.svg", {}}, {"/a/../b", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Asks for PUT and for private network access. The answer lists the same methods whatever
        // was requested, and the private network permission must be absent.
        RawResponse res = request("OPTIONS", c.target,
                                  {{"Origin", "http://shell.example"},
                                   {"Access-Control-Request-Method", "PUT"},
                                   {"Access-Control-Request-Private-Network", "true"}});
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, "");
        EXPECT_EQ(res.fields_named("allow"), c.allow);
        EXPECT_EQ(res.field("access-control-allow-methods"), kAllowedMethods);
        EXPECT_EQ(res.field("access-control-allow-headers"), "*");
        EXPECT_EQ(res.field("access-control-allow-private-network"), std::nullopt);
        // A WebDAV answer to OPTIONS would carry this field, so its absence on /dav/ shows that
        // the request was answered before reaching that handler.
        EXPECT_EQ(res.field("dav"), std::nullopt);
        expect_policy_headers(res);
    }
}

TEST_F(Routing, RpcAnswersEveryCallWithTheFixedError) {
    // A single call, a batch, text that is not JSON, and nothing. All get the same reply, and the
    // id 7 of the first is not echoed.
    const char* bodies[] = {
        R"({"jsonrpc":"2.0","method":"files.list","params":{},"id":7})",
        R"([{"jsonrpc":"2.0","method":"a"},{"jsonrpc":"2.0","method":"b","id":1}])",
        "not json at all",
        "",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        RawResponse res = request("POST", "/rpc", {{"Content-Type", "application/json"}}, body);
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, kRpcReply);
        EXPECT_EQ(res.field("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(res.field("content-length"), "99");
        expect_policy_headers(res);
    }
}

}  // namespace
}  // namespace orvi::test
