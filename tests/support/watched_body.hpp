// A request body that records whether anyone read it: for tests that a
// refusal leaves the body on the socket.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "http/message.hpp"

namespace orvi::test {

class WatchedBody final : public http::BodyReader {
public:
    boost::asio::awaitable<std::size_t> read_some(std::span<char>, http::error_code&) override {
        read = true;
        co_return 0;
    }
    // Announced, and never ended: the handler would have to read it.
    std::optional<std::uint64_t> content_length() const noexcept override { return 5; }
    bool done() const noexcept override { return false; }
    bool read = false;
};

}  // namespace orvi::test
