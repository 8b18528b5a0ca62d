// Request bodies moved from the socket to the disk in large blocks: WebDAV's
// PUT and PATCH and the editor's uploads.
#pragma once

#include <algorithm>
#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "http/blocking_pool.hpp"
#include "http/message.hpp"

namespace orvi::http {

// Body bytes move in blocks: one pool hop writes one block while the next
// is read from the socket, so two blocks per upload bound its memory. A
// small block costs a hop per 64 KiB; large ones move a long upload
// faster, but only so many exist at once in the process, so that clients
// stalling mid-upload hold at most kLargeBlockBudget plus 128 KiB each.
inline constexpr std::size_t kWriteBlock = 64 * 1024;
inline constexpr std::size_t kLargeWriteBlock = 1024 * 1024;
inline constexpr std::size_t kLargeBlockBudget = 32 * 1024 * 1024;

// Two large blocks taken from the process's budget, or none.
class LargeBlocks {
public:
    LargeBlocks() noexcept {
        std::size_t used = used_.load(std::memory_order_relaxed);
        do {
            if (used + 2 * kLargeWriteBlock > kLargeBlockBudget) return;
        } while (!used_.compare_exchange_weak(used, used + 2 * kLargeWriteBlock,
                                              std::memory_order_relaxed));
        held_ = true;
    }
    ~LargeBlocks() {
        if (held_) used_.fetch_sub(2 * kLargeWriteBlock, std::memory_order_relaxed);
    }
    LargeBlocks(const LargeBlocks&) = delete;
    LargeBlocks& operator=(const LargeBlocks&) = delete;
    bool held() const noexcept { return held_; }

private:
    static inline std::atomic<std::size_t> used_{0};
    bool held_ = false;
};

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
    // A short body announced by Content-Length needs no full-size block; a
    // long one gets large blocks while the budget has them.
    const auto announced = body.content_length();
    std::optional<LargeBlocks> large;
    if (!announced || *announced > kWriteBlock) large.emplace();
    const std::size_t full_size = large && large->held() ? kLargeWriteBlock : kWriteBlock;
    std::size_t block_size = full_size;
    if (announced) block_size = std::size_t(std::clamp<std::uint64_t>(*announced, 1, full_size));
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
