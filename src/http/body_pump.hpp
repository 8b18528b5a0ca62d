// Request bodies moved from the socket to the disk in large blocks: WebDAV's
// PUT and PATCH and the editor's uploads.
#pragma once

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "http/blocking_pool.hpp"
#include "http/message.hpp"

namespace orvi::http {

// Body bytes move in blocks this large: one pool hop writes one block while
// the next is read from the socket. Two blocks per upload bound its memory,
// so a client that stalls mid-upload holds at most 128 KiB of it.
inline constexpr std::size_t kWriteBlock = 64 * 1024;

struct Filled {
    std::size_t used = 0;
    bool ended = false;
    bool failed = false;
};

// Reads until the buffer is full or the body ends.
inline boost::asio::awaitable<Filled> fill(BodyReader& body, std::span<char> buf) {
    Filled out;
    while (out.used < buf.size()) {
        error_code ec;
        const std::size_t n = co_await body.read_some(buf.subspan(out.used), ec);
        if (ec) {
            out.failed = true;
            co_return out;
        }
        out.used += n;
        if (n == 0 || body.done()) {
            out.ended = true;
            break;
        }
    }
    co_return out;
}

struct Pumped {
    std::uint64_t bytes = 0;   // written
    bool read_failed = false;  // the client went away, or sent a short body
    bool too_long = false;     // more than `limit` bytes
    int write_error = 0;
};

// Streams the body to write(block, offset, last) on the pool, reading block
// N+1 while block N is written; at most `limit` bytes are taken. `last` marks
// the final block, so the caller can finish its work in the same hop.
template <typename Write>
boost::asio::awaitable<Pumped> pump_body(BodyReader& body, BlockingPool& pool, std::uint64_t limit,
                                         Write write) {
    using namespace boost::asio::experimental::awaitable_operators;
    // A short body announced by Content-Length needs no full-size block.
    std::size_t block_size = kWriteBlock;
    if (auto n = body.content_length())
        block_size = std::size_t(std::clamp<std::uint64_t>(*n, 1, kWriteBlock));
    auto front = std::make_unique_for_overwrite<char[]>(block_size);
    std::unique_ptr<char[]> back;
    Pumped out;
    Filled f = co_await fill(body, {front.get(), block_size});
    for (;;) {
        if (f.failed) {
            out.read_failed = true;
            break;
        }
        std::size_t n = f.used;
        if (out.bytes + n > limit) {
            out.too_long = true;
            n = std::size_t(limit - out.bytes);
        }
        if (n == 0) break;
        std::span<const char> block(front.get(), n);
        const std::uint64_t offset = out.bytes;
        const bool last = f.ended || out.too_long;
        auto write_block = [&]() { return write(block, offset, last); };
        int error = 0;
        if (last) {
            error = co_await pool.run(write_block);
        } else {
            if (!back) back = std::make_unique_for_overwrite<char[]>(block_size);
            auto [e, next] =
                co_await (pool.run(write_block) && fill(body, {back.get(), block_size}));
            error = e;
            f = next;
        }
        if (error) {
            out.write_error = error;
            break;
        }
        out.bytes += n;
        if (last) break;
        std::swap(front, back);
    }
    co_return out;
}

}  // namespace orvi::http
