// Connection-level behaviour of the real binary: protocol versions,
// persistence, pipelining and HEAD framing.
#include "e2e/test_server.hpp"

namespace orvi::test {
namespace {

using namespace std::chrono_literals;

// The framework builds a new fixture object for each test, so every test here talks to a server of
// its own and no connection state carries over.
class Connection : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override { ASSERT_TRUE(server_.start()); }
    TestServer server_;
};

TEST_F(Connection, Http2PrefaceIsClosedWithoutResponse) {
    Client client = Client::connect(kHost, kPort);
    // The fixed opening bytes of an HTTP/2 client with prior knowledge. They look like a request
    // line with version 2.0.
    client.send("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    EXPECT_TRUE(client.peer_closed());
    // The refusal concerns that connection only.
    EXPECT_EQ(request("GET", "/favicon.svg").status, 200);
}

TEST_F(Connection, Http10ClosesAfterTheResponse) {
    Client client = Client::connect(kHost, kPort);
    // Sent without a Connection field: in HTTP/1.0 persistence must be asked for, so the server
    // has to close after answering.
    client.send(make_request("GET", "/favicon.svg", {}, {}, "HTTP/1.0"));
    RawResponse res = client.read_response();
    // The version is held as major times ten plus minor: 10 here, 11 for HTTP/1.1.
    EXPECT_EQ(res.version, 10u);
    EXPECT_EQ(res.status, 200);
    EXPECT_FALSE(res.body.empty());
    EXPECT_TRUE(client.peer_closed());
}

TEST_F(Connection, Http10KeepAliveServesASecondRequest) {
    Client client = Client::connect(kHost, kPort);
    const std::string get =
        make_request("GET", "/favicon.svg", {{"Connection", "keep-alive"}}, {}, "HTTP/1.0");
    client.send(get);
    RawResponse first = client.read_response();
    EXPECT_EQ(first.version, 10u);
    EXPECT_EQ(first.status, 200);
    // Half a second of idling must not end the connection; otherwise the second send would test a
    // closed socket.
    EXPECT_FALSE(client.peer_closed(500ms));

    client.send(get);
    RawResponse second = client.read_response();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, first.body);
}

TEST_F(Connection, Http11KeepsTheConnectionForSequentialRequests) {
    Client client = Client::connect(kHost, kPort);
    // The 404 comes second on purpose to the outcome: the two requests after it show that an error
    // status does not end persistence.
    for (const auto& [target, status] :
         {std::pair{"/", 200}, {"/nothing", 404}, {"/favicon.svg", 200}, {"/edit", 200}}) {
        SCOPED_TRACE(target);
        client.send(make_request("GET", target));
        RawResponse res = client.read_response();
        EXPECT_EQ(res.version, 11u);
        EXPECT_EQ(res.status, status);
    }
    EXPECT_FALSE(client.peer_closed(300ms));
}

TEST_F(Connection, PipelinedRequestsAreAnsweredInOrder) {
    Client client = Client::connect(kHost, kPort);
    // Four requests leave in a single send. Responses carry nothing that names their request, so
    // each one is recognised by a status, body or content type that fits its position.
    client.send(make_request("GET", "/favicon.svg") + make_request("GET", "/nothing") +
                make_request("POST", "/rpc", {}, "{}") + make_request("HEAD", "/edit"));
    RawResponse icon = client.read_response();
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.field("content-type"), "image/svg+xml");
    RawResponse missing = client.read_response();
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "Not found");
    RawResponse rpc = client.read_response();
    EXPECT_EQ(rpc.status, 200);
    EXPECT_TRUE(contains(rpc.body, "RPC proxy not yet implemented"));
    // The argument marks the answer to a HEAD request. Its Content-Length describes a body that
    // never follows, and a reader waiting for those bytes would stall.
    RawResponse head = client.read_response(true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.field("content-type"), "text/html");
}

// Compares the fields of two responses, ignoring a Date a server may add.
std::vector<std::pair<std::string, std::string>> without_date(const RawResponse& res) {
    auto fields = res.fields;
    // The two responses may be produced in different seconds, which would make an otherwise equal
    // Date differ.
    std::erase_if(fields, [](const auto& f) { return f.first == "Date" || f.first == "date"; });
    return fields;
}

TEST_F(Connection, HeadHasTheHeadersOfGetAndNoBody) {
    for (const char* target : {"/edit", "/", "/favicon.svg"}) {
        SCOPED_TRACE(target);
        Client client = Client::connect(kHost, kPort);
        client.send(make_request("GET", target));
        RawResponse get = client.read_response();
        client.send(make_request("HEAD", target));
        RawResponse head = client.read_response(true);
        EXPECT_EQ(head.status, get.status);
        // Compares names, values and order, so HEAD may neither drop nor rearrange a field.
        EXPECT_EQ(without_date(head), without_date(get));
        EXPECT_EQ(head.field("content-length"), std::to_string(get.body.size()));
        // Any body bytes after the HEAD answer would corrupt the next response.
        client.send(make_request("GET", "/nothing"));
        // Reading a well-formed 404 here proves that the stream was still aligned after the HEAD
        // answer.
        EXPECT_EQ(client.read_response().status, 404);
    }
}

}  // namespace
}  // namespace orvi::test
