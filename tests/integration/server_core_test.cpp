// The router, both layers, the page and RPC handlers and the connection
// rules, spoken to over a real socket.
#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "http/ip_address.hpp"
#include "support/http_client.hpp"
#include "support/in_process_server.hpp"

namespace orvi::test {
namespace {

// The reply holds no id, so a call sent with "id":7 gets the same 99 bytes as an empty body.
constexpr std::string_view kRpcReply =
    R"({"error":{"code":-32603,"message":"Internal error: RPC proxy not yet implemented"},"jsonrpc":"2.0"})";
// One field value listing three names. Answers may carry other vary fields before it, which is why
// the checks look at the last one.
constexpr std::string_view kVary =
    "origin, access-control-request-method, access-control-request-headers";
// Compared as a whole string, so the order of the methods and the missing spaces after the commas
// are part of what is checked.
constexpr std::string_view kMethods =
    "GET,POST,DELETE,OPTIONS,PUT,PROPFIND,PROPPATCH,MKCOL,COPY,MOVE,LOCK,UNLOCK";

// allowed_ips stays empty here, and the tests using this state are answered without being listed:
// an empty list refuses nobody.
std::shared_ptr<app::AppState> open_state() {
    return std::make_shared<app::AppState>();
}

std::shared_ptr<app::AppState> loopback_only() {
    auto s = open_state();
    s->allowed_ips.insert(*http::parse_ip_literal("127.0.0.1"));
    return s;
}

// Holds for every kind of answer the tests pass in, 200, 403, 404 and 405 alike. The ASSERT leaves
// only this helper, not the calling test; it is there because back() on an empty list is
// undefined.
void expect_common_headers(const RawResponse& r) {
    EXPECT_EQ(r.field("access-control-allow-origin"), "*");
    auto vary = r.fields_named("vary");
    ASSERT_FALSE(vary.empty());
    EXPECT_EQ(vary.back(), kVary);
    EXPECT_EQ(r.field("x-frame-options"), "ALLOWALL");
    EXPECT_EQ(r.field("content-security-policy"), "frame-ancestors *");
    EXPECT_EQ(r.field("access-control-allow-credentials"), "true");
}

class ServerCore : public ::testing::Test {
protected:
    // Must run before get(), which reads the port from server_. The state is handed over, so a
    // test sets it up completely first.
    void start(std::shared_ptr<app::AppState> state) {
        server_ = std::make_unique<InProcessServer>(std::move(state));
    }
    // An empty from leaves the client's source address unset; tests of the address list name one.
    // The HEAD flag is needed because such an answer announces a content-length but sends no body,
    // and a reader waiting for those bytes would not finish.
    RawResponse get(std::string_view method, std::string_view target,
                    std::vector<std::pair<std::string, std::string>> fields = {},
                    std::string_view body = {}, std::string_view from = {}) {
        return fetch("127.0.0.1", server_->port(), make_request(method, target, fields, body),
                     method == "HEAD", from);
    }
    std::unique_ptr<InProcessServer> server_;
};

// Which handler a request reaches, told apart by what each answers.
struct RouteCase {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    const char* method;
    const char* target;
    int status;
    const char* allow;         // expected "allow" field, "" for none
    const char* content_type;  // expected, "" for none
};

// Each case is a test of its own with a fresh fixture, and so with its own server.
class RouteTable : public ServerCore, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(RouteTable, ReachesTheRightHandler) {
    start(open_state());
    const RouteCase& c = GetParam();
    RawResponse r = get(c.method, c.target);
    EXPECT_EQ(r.status, c.status);
    // A missing field reads as "", which is how the table writes "none"; the same goes for the
    // content type below.
    EXPECT_EQ(r.field("allow").value_or(""), c.allow);
    EXPECT_EQ(r.field("content-type").value_or(""), c.content_type);
    expect_common_headers(r);
}

// Paths match exactly, but the query is left out of the match: /edit?file=notes/a.md is the editor
// page, while /edit/ and /Editor are looked up as files and give 404. %65 is the escape for "e",
// so decoding before routing would turn /%65dit into /edit and 200. A known page asked with the
// wrong method gives 405 with its allow list and no content type, but the embedded file answers
// even a POST.
INSTANTIATE_TEST_SUITE_P(
    Paths, RouteTable,
    ::testing::Values(
        RouteCase{"root", "GET", "/", 200, "", "text/html"},
        RouteCase{"editor", "GET", "/editor", 200, "", "text/html"},
        RouteCase{"edit_with_query", "GET", "/edit?file=notes/a.md", 200, "", "text/html"},
        RouteCase{"post_root", "POST", "/", 405, "GET,HEAD", ""},
        RouteCase{"delete_edit", "DELETE", "/edit", 405, "GET,HEAD", ""},
        RouteCase{"get_rpc", "GET", "/rpc", 405, "POST", ""},
        RouteCase{"head_rpc", "HEAD", "/rpc", 405, "POST", ""},
        RouteCase{"editor_slash_is_a_file_name", "GET", "/editor/", 404, "",
                  "text/plain; charset=utf-8"},
        RouteCase{"edit_slash", "GET", "/edit/", 404, "", "text/plain; charset=utf-8"},
        RouteCase{"rpc_slash", "POST", "/rpc/", 404, "", "text/plain; charset=utf-8"},
        RouteCase{"case_differs", "GET", "/Editor", 404, "", "text/plain; charset=utf-8"},
        RouteCase{"percent_escape_is_not_decoded", "GET", "/%65dit", 404, "",
                  "text/plain; charset=utf-8"},
        RouteCase{"davx_is_not_webdav", "GET", "/davx", 404, "", "text/plain; charset=utf-8"},
        RouteCase{"voice", "GET", "/ws/voice", 404, "", "text/plain; charset=utf-8"},
        RouteCase{"api_files", "GET", "/api/files", 404, "", "text/plain; charset=utf-8"},
        RouteCase{"post_asset", "POST", "/favicon.svg", 200, "", "image/svg+xml"}),
    [](const auto& info) { return std::string(info.param.name); });

// The requests carry neither Origin nor Access-Control-Request-Method, so a plain OPTIONS is
// enough to get this answer. The address list is set up to refuse the sender, which shows that the
// preflight answer comes ahead of the address check.
TEST_F(ServerCore, PreflightIsAnsweredByTheLayerForEveryPath) {
    start(loopback_only());
    struct Case {
        const char* target;
        const char* allow;
    };
    // The allow values follow the route behind the path: pages list GET,HEAD, /rpc lists POST, and
    // paths without such a route have no allow field.
    for (const Case& c :
         {Case{"/", "GET,HEAD"}, Case{"/editor", "GET,HEAD"}, Case{"/edit", "GET,HEAD"},
          Case{"/rpc", "POST"}, Case{"/dav/", ""}, Case{"/dav/x/y", ""}, Case{"/nothing", ""}}) {
        SCOPED_TRACE(c.target);
        // From a refused address and with a private-network request: still 200.
        RawResponse r = get("OPTIONS", c.target,
                            {{"Access-Control-Request-Private-Network", "true"}}, {}, "127.0.0.2");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(r.field("access-control-allow-methods"), kMethods);
        EXPECT_EQ(r.field("access-control-allow-headers"), "*");
        EXPECT_EQ(r.field("allow").value_or(""), c.allow);
        // The request asks for private-network access; the answer stays silent on it, which a
        // browser takes as a no.
        EXPECT_FALSE(r.field("access-control-allow-private-network"));
        // A dav field would mean that a WebDAV handler had answered, not the layer in front of it.
        EXPECT_FALSE(r.field("dav"));
        expect_common_headers(r);
    }
}

// The counterpart of the preflight test: the lists of methods and headers belong to OPTIONS
// answers, while the common fields are on both.
TEST_F(ServerCore, OtherAnswersCarryNoPreflightFields) {
    start(open_state());
    RawResponse r = get("GET", "/");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.field("cache-control"), "public, max-age=3600");
    EXPECT_FALSE(r.field("access-control-allow-methods"));
    EXPECT_FALSE(r.field("access-control-allow-headers"));
    // The page's own (its coding depends on Accept-Encoding), then the layer's.
    const auto vary = r.fields_named("vary");
    // Two separate fields, not one joined value. The size is asserted first because vary[0] is
    // read next.
    ASSERT_EQ(vary.size(), 2u);
    EXPECT_EQ(vary[0], "accept-encoding");
    expect_common_headers(r);
}

// The targets mix pages, an embedded file, a missing path, one with "..", WebDAV and RPC. The same
// 403 for all of them means the address is checked before the path or method can decide the
// answer.
TEST_F(ServerCore, RefusedClientGetsAccessDeniedEverywhere) {
    start(loopback_only());
    for (auto [method, target] :
         std::vector<std::pair<const char*, const char*>>{{"GET", "/"},
                                                          {"GET", "/editor"},
                                                          {"GET", "/edit"},
                                                          {"GET", "/favicon.svg"},
                                                          {"GET", "/missing"},
                                                          {"GET", "/a/../b"},
                                                          {"GET", "/dav/"},
                                                          {"PUT", "/dav/a"},
                                                          {"POST", "/rpc"}}) {
        SCOPED_TRACE(std::string(method) + " " + target);
        // The "{}" body goes along with the GET requests too, so the refusal must also cope with a
        // body nobody reads.
        RawResponse r = get(method, target, {}, "{}", "127.0.0.2");
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body, "Access denied");
        EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8");
        expect_common_headers(r);
    }
    // The same server admits the listed address, so the refusals above come from the address and
    // not from the state.
    EXPECT_EQ(get("GET", "/", {}, {}, "127.0.0.1").status, 200);
}

// The length is compared with the size of the body GET really delivered, not with GET's own
// header. /missing is in the list because a 404 text has to keep the rule as well.
TEST_F(ServerCore, HeadKeepsTheLengthOfTheGetAnswer) {
    start(open_state());
    for (const char* target : {"/", "/editor", "/edit", "/favicon.svg", "/missing"}) {
        SCOPED_TRACE(target);
        RawResponse g = get("GET", target);
        RawResponse h = get("HEAD", target);
        EXPECT_EQ(h.status, g.status);
        EXPECT_EQ(h.field("content-length"), std::to_string(g.body.size()));
        EXPECT_EQ(h.field("content-type"), g.field("content-type"));
        EXPECT_EQ(h.body, "");
    }
    // "/" and "/editor" serve one page, and the query of /edit leaves the page's bytes unchanged.
    EXPECT_EQ(get("GET", "/").body, get("GET", "/editor").body);
    EXPECT_EQ(get("GET", "/edit?file=x.md").body, get("GET", "/edit").body);
}

// The body is checked for size and for UTF-8 but not parsed: "hello" and an empty body get the
// same reply as a proper call. 2,097,152 is 2 * 1024 * 1024, the largest body accepted, and one
// byte more gives 413. The byte FF occurs nowhere in UTF-8, and C0 AF is a two-byte form of "/",
// which UTF-8 forbids.
TEST_F(ServerCore, RpcAnswersTheFixedError) {
    start(open_state());
    struct Case {
        const char* name;
        std::string body;
        int status;
        // Only the start is compared, because the 400 answers go on after the colon with a detail
        // the test leaves open.
        std::string reply_prefix;
    };
    const std::vector<Case> cases = {
        {"call_with_id", R"({"jsonrpc":"2.0","method":"x","id":7})", 200, std::string(kRpcReply)},
        {"empty", "", 200, std::string(kRpcReply)},
        {"not_json", "hello", 200, std::string(kRpcReply)},
        {"exactly_the_limit", std::string(2'097'152, 'a'), 200, std::string(kRpcReply)},
        {"one_byte_over", std::string(2'097'153, 'a'), 413,
         "Failed to buffer the request body: length limit exceeded"},
        {"invalid_utf8", "\xFF", 400, "Request body didn't contain valid UTF-8: "},
        {"overlong_utf8", "ok \xC0\xAF", 400, "Request body didn't contain valid UTF-8: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = get("POST", "/rpc", {{"Content-Type", "application/json"}}, c.body);
        EXPECT_EQ(r.status, c.status);
        // The type is text/plain for the JSON reply as well as for the error texts.
        EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r.body.substr(0, c.reply_prefix.size()), c.reply_prefix);
        if (c.status == 200) {
            // The prefix check alone would let extra bytes through at the end; with the length of
            // kRpcReply fixed at 99 the whole body is pinned.
            EXPECT_EQ(r.body.size(), 99u);
        }
    }
}

TEST_F(ServerCore, RpcReadsChunkedBodiesAndRefusesLongOnesUnread) {
    start(open_state());
    Client c = Client::connect("127.0.0.1", server_->port());
    // One chunk of 5 bytes, then the zero chunk that ends the body. No Content-Length is sent, so
    // the server has to find the end from the chunks.
    c.send(
        "POST /rpc HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
        "5\r\nhello\r\n0\r\n\r\n");
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kRpcReply);

    // An announced length above the limit is refused before the body is sent.
    Client big = Client::connect("127.0.0.1", server_->port());
    // 3,000,000 is above the limit of 2,097,152. The client sends no body byte, so the first thing
    // it reads must be the 413 and not a 100.
    big.send(
        "POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 3000000\r\n"
        "Expect: 100-continue\r\n\r\n");
    r = big.read_response();
    EXPECT_EQ(r.status, 413);
    // On a connection kept open, the announced bytes would still stand between this request and
    // the next.
    EXPECT_TRUE(big.peer_closed());
}

TEST_F(ServerCore, ExpectContinueIsAnsweredWhenTheBodyIsRead) {
    start(open_state());
    Client c = Client::connect("127.0.0.1", server_->port());
    // The two announced bytes are held back until the 100 has been read. A server that waited for
    // the body without sending it would leave both sides waiting.
    c.send("POST /rpc HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n\r\n");
    RawResponse interim = c.read_response();
    EXPECT_EQ(interim.status, 100);
    c.send("{}");
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, kRpcReply);
}

TEST_F(ServerCore, PersistentConnections) {
    start(open_state());
    // HTTP/1.1: several requests, pipelined, on one connection; an unread
    // short body (405) is drained and the next request still parses.
    Client c = Client::connect("127.0.0.1", server_->port());
    // All three requests are written before any answer is read, so the answers must come back in
    // this order. If "abc" stayed unread in the stream, the next request line would begin with
    // "abcGET".
    c.send(make_request("GET", "/favicon.svg") + make_request("POST", "/", {}, "abc") +
           make_request("GET", "/edit"));
    EXPECT_EQ(c.read_response().status, 200);
    EXPECT_EQ(c.read_response().status, 405);
    RawResponse last = c.read_response();
    EXPECT_EQ(last.status, 200);
    // Versions are major * 10 + minor: 11 is HTTP/1.1 and 10 is HTTP/1.0.
    EXPECT_EQ(last.version, 11u);

    // HTTP/1.0 closes unless asked to keep the connection.
    Client old = Client::connect("127.0.0.1", server_->port());
    old.send("GET /favicon.svg HTTP/1.0\r\n\r\n");
    RawResponse r = old.read_response();
    EXPECT_EQ(r.version, 10u);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(old.peer_closed());

    Client kept = Client::connect("127.0.0.1", server_->port());
    kept.send("GET /favicon.svg HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    r = kept.read_response();
    // An HTTP/1.0 client may assume a close unless the answer says otherwise, so the field must be
    // sent back. The second request on the same connection then shows that it really stayed open.
    EXPECT_EQ(r.field("connection"), "keep-alive");
    kept.send("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(kept.read_response().status, 200);
}

TEST_F(ServerCore, Http2PrefaceAndGarbageCloseTheConnection) {
    start(open_state());
    Client h2 = Client::connect("127.0.0.1", server_->port());
    // The fixed opening bytes of an HTTP/2 client. Only the close is checked here, whereas the
    // garbage below must first get a 400.
    h2.send("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    EXPECT_TRUE(h2.peer_closed());

    Client junk = Client::connect("127.0.0.1", server_->port());
    junk.send("this is not http\r\n\r\n");
    RawResponse r = junk.read_response();
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(junk.peer_closed());

    // Others are unaffected.
    EXPECT_EQ(get("GET", "/").status, 200);
}

TEST_F(ServerCore, WebSocketUpgradeIsNotAccepted) {
    start(open_state());
    // A complete WebSocket handshake, so the 404 is not due to a missing field. The state has no
    // voice service, and without one the path is like any unknown one.
    RawResponse r = get("GET", "/ws/voice",
                        {{"Connection", "Upgrade"},
                         {"Upgrade", "websocket"},
                         {"Sec-WebSocket-Version", "13"},
                         {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "Not found");
}

}  // namespace
}  // namespace orvi::test
