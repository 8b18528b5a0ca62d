/*
 * Checks how a response is framed on the wire and how its head is written. choose_framing derives
 * the framing from status, body and version; serialize_head then turns the response and that
 * framing into the status line and fields. The tests pass the same version to both calls, since
 * the framing fits only the version it was chosen for.
 */
#include "http/wire_format.hpp"

#include <gtest/gtest.h>

namespace orvi::http {
namespace {

TEST(WireFormat, FramingByStatusBodyAndVersion) {
    struct Case {
        const char* name;
        int status;
        Body body;
        unsigned version;
        Framing::Kind kind;
        // Carries meaning only for Kind::length, where 0 is a real length, as for the empty 404.
        // The other kinds are expected to leave it at 0.
        std::uint64_t length;
    };
    // The streams are null because choosing a framing needs only their length. Without a length
    // the version decides: HTTP/1.1 gets chunked, while HTTP/1.0 does not know that coding and
    // marks the end by closing.
    const std::vector<Case> cases = {
        {"text", 200, std::string("abc"), 11, Framing::Kind::length, 3},
        {"empty_error_still_has_a_length", 404, std::string(), 11, Framing::Kind::length, 0},
        {"no_content", 204, std::string(), 11, Framing::Kind::none, 0},
        {"not_modified", 304, std::string(), 11, Framing::Kind::none, 0},
        {"stream_with_length", 200, StreamBody{nullptr, 42}, 11, Framing::Kind::length, 42},
        {"stream_1_1", 207, StreamBody{nullptr, std::nullopt}, 11, Framing::Kind::chunked, 0},
        {"stream_1_0", 207, StreamBody{nullptr, std::nullopt}, 10, Framing::Kind::until_close, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Response r;
        r.status = c.status;
        r.body = c.body;
        Framing f = choose_framing(r, c.version);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.length, c.length);
    }
}

// The handler's own framing fields and those that would break the head must vanish, while its
// ordinary fields stay.
TEST(WireFormat, HeadKeepsHandlerFieldsAndOwnsFraming) {
    Response r = plain_text(403, "Access denied");
    r.fields.add("Content-Length", "999");  // the connection decides framing
    r.fields.add("Transfer-Encoding", "chunked");
    r.fields.add("X-Split", "a\r\nSet-Cookie: evil=1");  // would split the response
    r.fields.add("Bad Name", "x");
    r.fields.add("vary", "one");
    r.fields.add("vary", "two");

    std::string head = serialize_head(r, 11, true, choose_framing(r, 11));
    EXPECT_TRUE(head.starts_with("HTTP/1.1 403 Forbidden\r\n"));
    EXPECT_NE(head.find("content-type: text/plain; charset=utf-8\r\n"), std::string::npos);
    // 13 is the size of "Access denied", taken from the chosen framing in place of the handler's
    // 999.
    EXPECT_NE(head.find("content-length: 13\r\n"), std::string::npos);
    EXPECT_EQ(head.find("999"), std::string::npos);
    EXPECT_EQ(head.find("chunked"), std::string::npos);
    EXPECT_EQ(head.find("evil"), std::string::npos);
    EXPECT_EQ(head.find("Bad Name"), std::string::npos);
    // Fields with the same name stay separate and keep the order in which they were added.
    EXPECT_LT(head.find("vary: one\r\n"), head.find("vary: two\r\n"));
    EXPECT_NE(head.find("\r\ndate: "), std::string::npos);
    EXPECT_EQ(head.find("connection:"), std::string::npos);
    // The head ends with the blank line, so the body can follow directly.
    EXPECT_TRUE(head.ends_with("\r\n\r\n"));
}

// HTTP/1.1 connections persist by default and HTTP/1.0 ones close, so the field appears only where
// the response departs from the default: "close" for 11 without keep, "keep-alive" for 10 with it.
TEST(WireFormat, ConnectionFieldFollowsVersionAndPersistence) {
    Response r = empty_response(200);
    auto head = [&](unsigned v, bool keep) {
        return serialize_head(r, v, keep, choose_framing(r, v));
    };
    EXPECT_EQ(head(11, true).find("connection:"), std::string::npos);
    EXPECT_NE(head(11, false).find("connection: close\r\n"), std::string::npos);
    EXPECT_NE(head(10, true).find("connection: keep-alive\r\n"), std::string::npos);
    EXPECT_EQ(head(10, false).find("connection:"), std::string::npos);
    EXPECT_TRUE(head(10, false).starts_with("HTTP/1.0 200 OK\r\n"));
}

}  // namespace
}  // namespace orvi::http
