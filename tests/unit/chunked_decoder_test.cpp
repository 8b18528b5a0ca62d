/*
 * Runs whole and broken chunked bodies through ChunkedDecoder and checks the decoded bytes, the
 * count of input consumed, the end state and the error. Most tests go through decode(), which
 * plays the connection: it hands over input in pieces, drops what the decoder consumed and
 * collects what it produced. The last test calls the decoder itself, to cover data that the caller
 * reads past it.
 */
#include "http/chunked_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvi::http {
namespace {

using Error = ChunkedDecoder::Error;

// Small, so that an overlong trailer is quick to build, yet above the 18 bytes that end the
// trailer_fields case.
constexpr std::size_t kTrailerLimit = 64;

struct Decoded {
    std::string body;
    std::size_t consumed = 0;
    bool done = false;
    Error error = Error::none;
};

// Feeds `wire` in pieces of `piece` bytes into an output buffer of `room`
// bytes, as the connection does, until the decoder stops taking input.
Decoded decode(std::string_view wire, std::size_t piece = 1 << 20, std::size_t room = 1 << 20) {
    ChunkedDecoder d(kTrailerLimit);
    Decoded out;
    std::vector<char> buf(room);
    std::string pending;
    std::size_t fed = 0;
    for (;;) {
        // A new piece is cut only when the last one is used up, so the decoder must itself
        // remember a size line or CRLF split between pieces.
        if (pending.empty() && fed < wire.size()) {
            const std::size_t n = std::min(piece, wire.size() - fed);
            pending.assign(wire.substr(fed, n));
            fed += n;
        }
        const auto step = d.decode(pending, buf);
        out.body.append(buf.data(), step.produced);
        // Counts only what the decoder took, so bytes left in pending after the end of the body do
        // not show up here.
        out.consumed += step.consumed;
        pending.erase(0, step.consumed);
        if (d.done() || d.error() != Error::none) break;
        // Input that breaks off early ends here: all of it is fed and a call moves nothing, so
        // without this check the loop would not end. Output counts as progress too, since a small
        // buffer can need several calls.
        if (step.consumed == 0 && step.produced == 0 && fed == wire.size()) break;
    }
    out.done = d.done();
    out.error = d.error();
    return out;
}

TEST(ChunkedDecoder, DecodesWhateverThePieces) {
    const struct {
        const char* name;
        std::string wire;
        std::string body;
    } cases[] = {
        {"one_chunk", "4\r\nevil\r\n0\r\n\r\n", "evil"},
        {"two_chunks", "3\r\nabc\r\na\r\n0123456789\r\n0\r\n\r\n", "abc0123456789"},
        {"upper_case_hex", "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        {"leading_zeros", "0004\r\nabcd\r\n000\r\n\r\n", "abcd"},
        {"extensions", "4;name=value;q=\"a;b\"\r\nabcd\r\n0;last\r\n\r\n", "abcd"},
        {"space_before_extension", "4 \t;x\r\nabcd\r\n0\r\n\r\n", "abcd"},
        {"trailer_fields", "2\r\nhi\r\n0\r\nX-Sum: 1\r\nY:\t2\r\n\r\n", "hi"},
        {"empty_body", "0\r\n\r\n", ""},
    };
    for (const auto& c : cases) {
        // Pieces of one byte split every CRLF and size line, and a room of one byte lets each call
        // return at most one byte of body.
        for (std::size_t piece : {std::size_t(1), std::size_t(3), c.wire.size()}) {
            for (std::size_t room : {std::size_t(1), std::size_t(5), std::size_t(1024)}) {
                SCOPED_TRACE(std::string(c.name) + " piece " + std::to_string(piece) + " room " +
                             std::to_string(room));
                const Decoded d = decode(c.wire, piece, room);
                EXPECT_EQ(d.error, Error::none);
                EXPECT_TRUE(d.done);
                EXPECT_EQ(d.body, c.body);
                // The blank line after the last chunk and its trailers belongs to the body, so the
                // whole wire must be consumed.
                EXPECT_EQ(d.consumed, c.wire.size());
            }
        }
    }
}

TEST(ChunkedDecoder, LeavesWhatFollowsTheBody) {
    const std::string next = "GET / HTTP/1.1\r\n\r\n";
    // With the default piece size the next request arrives in the same call as the body, and the
    // count must still stop at 11 bytes.
    const Decoded d = decode("1\r\nx\r\n0\r\n\r\n" + next);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(d.body, "x");
    EXPECT_EQ(d.consumed, std::string("1\r\nx\r\n0\r\n\r\n").size());
}

TEST(ChunkedDecoder, RefusesWhatIsNotChunked) {
    // Neither this line nor the trailer below ever ends, so the error has to come from the length
    // alone, before any CRLF is seen.
    const std::string long_extension = "1;" + std::string(kChunkLineLimit, 'a');
    const std::string long_trailer = "1\r\nx\r\n0\r\nX: " + std::string(kTrailerLimit, 'a');
    // The overflowing size is 2 to the 64th in hex, one more than 64 bits hold. In
    // data_longer_than_its_size the y stands where the CR after one byte of data must be.
    const struct {
        const char* name;
        std::string wire;
        Error error;
    } cases[] = {
        {"no_size", "\r\nabc\r\n0\r\n\r\n", Error::malformed},
        {"not_hex", "g\r\n", Error::malformed},
        {"bare_lf_after_size", "1\nx\r\n0\r\n\r\n", Error::malformed},
        {"space_without_extension", "1 \r\nx\r\n0\r\n\r\n", Error::malformed},
        {"control_in_extension", "1;a\x01\r\nx\r\n0\r\n\r\n", Error::malformed},
        {"size_overflows", "10000000000000000\r\n", Error::malformed},
        {"data_longer_than_its_size", "1\r\nxy\r\n0\r\n\r\n", Error::malformed},
        {"data_without_crlf", "1\r\nx0\r\n\r\n", Error::malformed},
        {"trailer_without_colon", "0\r\nX-Sum\r\n\r\n", Error::malformed},
        {"folded_trailer", "0\r\nX: 1\r\n 2\r\n\r\n", Error::malformed},
        {"bare_lf_ends_trailers", "0\r\n\n", Error::malformed},
        {"endless_extension", long_extension, Error::line_too_long},
        {"endless_leading_zeros", std::string(kChunkLineLimit + 1, '0'), Error::line_too_long},
        {"endless_trailer", long_trailer, Error::trailer_too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.wire, 7, 16);
        EXPECT_EQ(d.error, c.error);
        EXPECT_FALSE(d.done);
    }
}

TEST(ChunkedDecoder, DataReadDirectlyIsCounted) {
    ChunkedDecoder d(kTrailerLimit);
    char buf[16];
    EXPECT_EQ(d.decode("5\r\n", buf).produced, 0u);
    ASSERT_EQ(d.data_left(), 5u);
    // Tells the decoder that these bytes never pass through decode(). It then expects the CRLF
    // that closes the chunk, so the next call consumes 7 bytes: that CRLF, the last chunk's line
    // and the blank line.
    d.took_data(5);  // the caller read "hello" into its own buffer
    EXPECT_EQ(d.data_left(), 0u);
    EXPECT_EQ(d.decode("\r\n0\r\n\r\n", buf).consumed, 7u);
    EXPECT_TRUE(d.done());
}

}  // namespace
}  // namespace orvi::http
