// Requests whose Transfer-Encoding leaves the end of the body in doubt. Each
// is sent in one write with a second request behind it; the server must
// answer the first from the connection itself and close, so neither the
// first request's handler nor the bytes behind its head ever act.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOriginal = "original contents";
// "evil" as one chunk.
constexpr std::string_view kChunkedBody = "4\r\nevil\r\n0\r\n\r\n";

struct Row {
    const char* name;
    Headers fields;  // framing fields, in wire order
    // What follows the head before the second request: a chunked "evil", or
    // nothing (the second request then sits where a body would be).
    std::string_view body;
    int status;
    const char* version = "HTTP/1.1";
};

// Field values a reader could take for a framing it does not apply.
const std::vector<Row>& refused_rows() {
    static const std::vector<Row> rows = {
        {"gzip", {{"Transfer-Encoding", "gzip"}}, "", 400},
        {"identity", {{"Transfer-Encoding", "identity"}}, "", 400},
        {"xchunked", {{"Transfer-Encoding", "xchunked"}}, "", 400},
        {"chunked_then_gzip", {{"Transfer-Encoding", "chunked, gzip"}}, "", 400},
        {"chunked_twice", {{"Transfer-Encoding", "chunked, chunked"}}, kChunkedBody, 400},
        {"empty_value", {{"Transfer-Encoding", ""}}, "", 400},
        {"only_commas", {{"Transfer-Encoding", " , ,"}}, "", 400},
        {"chunked_with_a_parameter", {{"Transfer-Encoding", "chunked;x=1"}}, kChunkedBody, 400},
        {"not_a_token", {{"Transfer-Encoding", "chunked/1"}}, kChunkedBody, 400},
        {"gzip_then_chunked", {{"Transfer-Encoding", "gzip, chunked"}}, kChunkedBody, 501},
        {"identity_then_chunked", {{"Transfer-Encoding", "identity, chunked"}}, kChunkedBody, 501},
        {"parameter_with_a_quoted_comma",
         {{"Transfer-Encoding", "gzip;x=\"a,chunked\", chunked"}},
         kChunkedBody,
         501},
        {"two_fields_gzip_then_chunked",
         {{"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
         kChunkedBody,
         501},
        {"two_fields_chunked_then_gzip",
         {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}},
         kChunkedBody,
         400},
        {"two_fields_chunked_twice",
         {{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}},
         kChunkedBody,
         400},
        {"chunked_and_length",
         {{"Transfer-Encoding", "chunked"}, {"Content-Length", "4"}},
         kChunkedBody,
         400},
        {"length_and_chunked",
         {{"Content-Length", "4"}, {"Transfer-Encoding", "chunked"}},
         kChunkedBody,
         400},
        {"gzip_and_length", {{"Transfer-Encoding", "gzip"}, {"Content-Length", "4"}}, "evil", 400},
        {"http_1_0_chunked", {{"Transfer-Encoding", "chunked"}}, kChunkedBody, 400, "HTTP/1.0"},
        {"http_1_0_gzip", {{"Transfer-Encoding", "gzip"}}, "", 400, "HTTP/1.0"},
    };
    return rows;
}

// Field values that frame a chunked body, however they are spelt.
const std::vector<Row>& accepted_rows() {
    static const std::vector<Row> rows = {
        {"chunked", {{"Transfer-Encoding", "chunked"}}, kChunkedBody, 0},
        {"capitalised", {{"Transfer-Encoding", "Chunked"}}, kChunkedBody, 0},
        {"upper_case", {{"Transfer-Encoding", "CHUNKED"}}, kChunkedBody, 0},
        {"empty_elements", {{"Transfer-Encoding", " , chunked ,"}}, kChunkedBody, 0},
        {"empty_field_then_chunked",
         {{"Transfer-Encoding", ""}, {"Transfer-Encoding", "chunked"}},
         kChunkedBody,
         0},
    };
    return rows;
}

// The second request in each write: it would create marker.txt.
std::string marker_request() {
    return make_request("PUT", "/dav/marker.txt", {}, "m");
}

// Each test starts the servers it speaks to.
class RequestFraming : public ServerFixture {
protected:
    RequestFraming() : ServerFixture("orvi-request-framing", 2) {}
    void SetUp() override { write_file(root() / "a.txt", std::string(kOriginal)); }

    // Sends `method target` framed as `row` says, with the marker request
    // behind it in the same write, and returns the answer to the first.
    RawResponse send_framed(Client& c, std::uint16_t port, std::string_view method,
                            std::string_view target, const Row& row) {
        Headers fields = {{"Host", "127.0.0.1:" + std::to_string(port)}};
        fields.insert(fields.end(), row.fields.begin(), row.fields.end());
        std::string bytes = make_request(method, target, fields, {}, row.version);
        bytes += row.body;
        bytes += marker_request();
        c.send(bytes);
        return c.read_response();
    }

    // The first request was answered by the connection with `status` and
    // nothing else happened: no layer added its fields, the file is as it
    // was, the connection closed without a second answer, no marker.
    void expect_refused(Client& c, const RawResponse& r, int status) {
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8");
        EXPECT_FALSE(r.body.empty());
        // HTTP/1.0 closes without saying so.
        if (r.version == 11) {
            EXPECT_EQ(r.field("connection"), "close");
        }
        EXPECT_EQ(r.field("access-control-allow-origin"), std::nullopt);
        EXPECT_TRUE(c.peer_closed());
        EXPECT_EQ(read_file(root() / "a.txt"), kOriginal);
        EXPECT_FALSE(fs::exists(root() / "marker.txt"));
    }
};

TEST_F(RequestFraming, DavPutIsRefusedBeforeItsHandler) {
    auto server = start_guest_dav_server(root(), pool_);
    for (const Row& row : refused_rows()) {
        SCOPED_TRACE(row.name);
        Client c = Client::connect("127.0.0.1", server->port());
        RawResponse r = send_framed(c, server->port(), "PUT", "/dav/a.txt", row);
        expect_refused(c, r, row.status);
        fs::remove(root() / "marker.txt");
        write_file(root() / "a.txt", std::string(kOriginal));
    }
}

TEST_F(RequestFraming, FileEndpointWriteIsRefusedBeforeItsHandler) {
    auto server = start_file_api_server(root(), pool_);
    for (const Row& row : refused_rows()) {
        SCOPED_TRACE(row.name);
        Client c = Client::connect("127.0.0.1", server->port());
        RawResponse r = send_framed(c, server->port(), "POST", "/api/file?path=a.txt", row);
        expect_refused(c, r, row.status);
        fs::remove(root() / "marker.txt");
        write_file(root() / "a.txt", std::string(kOriginal));
    }
}

TEST_F(RequestFraming, EveryRouteIsRefusedBeforeItsHandler) {
    auto server = start_file_api_server(root(), pool_);
    const Row gzip = refused_rows().front();
    for (auto [method, target] :
         {std::pair{"POST", "/rpc"}, std::pair{"GET", "/"}, std::pair{"GET", "/editor"},
          std::pair{"OPTIONS", "/dav/a.txt"}, std::pair{"GET", "/no-such-asset.js"}}) {
        SCOPED_TRACE(std::string(method) + " " + target);
        Client c = Client::connect("127.0.0.1", server->port());
        RawResponse r = send_framed(c, server->port(), method, target, gzip);
        expect_refused(c, r, 400);
    }
}

TEST_F(RequestFraming, RefusalReachesAClientStillSendingItsBody) {
    // Closing with the body unread would reset the connection and could
    // destroy the answer before the client reads it.
    auto server = start_guest_dav_server(root(), pool_);
    const std::string body = chunked_body(random_bytes(8 * 1024 * 1024, 7));
    const struct {
        const char* name;
        Headers fields;
        int status;
    } cases[] = {
        {"refused_by_the_connection", {{"Transfer-Encoding", "gzip, chunked"}}, 501},
        {"refused_by_the_parser", {{"Content-Length", "9"}, {"Transfer-Encoding", "chunked"}}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client = Client::connect("127.0.0.1", server->port());
        try {
            client.send(make_request("PUT", "/dav/a.txt", c.fields) + body);
            EXPECT_EQ(client.read_response().status, c.status);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();  // a reset or a broken pipe
        }
        EXPECT_EQ(read_file(root() / "a.txt"), kOriginal);
    }
}

TEST_F(RequestFraming, ChunkedBodiesAreStoredAndTheNextRequestServed) {
    auto dav = start_guest_dav_server(root(), pool_);
    auto file_api = start_file_api_server(root(), pool_);
    const struct {
        const char* method;
        const char* target;
        InProcessServer& server;
        int status;
    } routes[] = {
        {"PUT", "/dav/a.txt", *dav, 204},
        {"POST", "/api/file?path=a.txt", *file_api, 200},
    };
    for (const auto& route : routes) {
        for (const Row& row : accepted_rows()) {
            SCOPED_TRACE(std::string(route.target) + " " + row.name);
            Client c = Client::connect("127.0.0.1", route.server.port());
            RawResponse r = send_framed(c, route.server.port(), route.method, route.target, row);
            EXPECT_EQ(r.status, route.status);
            EXPECT_EQ(read_file(root() / "a.txt"), "evil");
            // The bytes after the chunked body are the next request.
            EXPECT_EQ(c.read_response().status, 201);
            EXPECT_EQ(read_file(root() / "marker.txt"), "m");
            fs::remove(root() / "marker.txt");
            write_file(root() / "a.txt", std::string(kOriginal));
        }
    }
}

}  // namespace
}  // namespace orvi::test
