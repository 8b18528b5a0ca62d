// A raw-socket HTTP/1.x client for tests.
//
// It writes exactly the bytes a test gives it and parses responses itself, so
// tests can send malformed, pipelined or odd requests and see every header the
// server wrote, in wire order and with the names as received. Plain POSIX
// sockets: no dependency on the code under test.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvi::test {

struct RawResponse {
    unsigned version = 11;  // 10 or 11
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> fields;  // wire order, names as received
    std::string body;

    // First field of that name, compared case-insensitively.
    std::optional<std::string> field(std::string_view name) const;
    // Every field of that name, in wire order.
    std::vector<std::string> fields_named(std::string_view name) const;
};

// One TCP connection. Every wait is bounded by a timeout (10 s by default) and
// throws std::runtime_error when it expires, so a silent server fails the test
// instead of hanging it.
class Client {
public:
    static constexpr std::chrono::milliseconds default_timeout{10'000};

    // bind_address, when given, is the local address to connect from (any port).
    static Client connect(std::string_view host, std::uint16_t port,
                          std::string_view bind_address = {});

    Client(Client&& other) noexcept;
    Client& operator=(Client&& other) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    void send(std::string_view bytes);

    // Reads one response: framed by Content-Length, chunked, or by the peer
    // closing. A 1xx interim response is returned as its own response. No body
    // is read for HEAD, 1xx, 204 and 304. Bytes after the response stay
    // buffered for the next call (pipelining).
    RawResponse read_response(bool head_request = false);

    // True when the peer closes (or resets) the connection within `wait`
    // without sending anything more. Bytes that arrive instead are kept.
    bool peer_closed(std::chrono::milliseconds wait = std::chrono::seconds(5));

    void shutdown_write();
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    int fd() const { return fd_; }

private:
    explicit Client(int fd) : fd_(fd) {}

    // Appends at least one byte to buffer_; false on orderly EOF.
    bool fill();
    std::string read_line();  // one CRLF- (or LF-) terminated line, without the terminator
    std::string read_exact(std::size_t n);
    std::string read_chunked();
    std::string read_to_close();

    int fd_ = -1;
    std::string buffer_;
    std::chrono::milliseconds timeout_ = default_timeout;
};

// A request in wire form. Adds "Host: 127.0.0.1" unless a Host field is given,
// and Content-Length when the body is non-empty or the method is POST or PUT
// (unless a Content-Length or Transfer-Encoding field is given).
std::string make_request(std::string_view method, std::string_view target,
                         std::vector<std::pair<std::string, std::string>> fields = {},
                         std::string_view body = {}, std::string_view version = "HTTP/1.1");

// `body` in chunked form, at most `chunk` bytes a chunk, then the last chunk.
std::string chunked_body(std::string_view body, std::size_t chunk = 64 * 1024);

// Connects, sends one request and reads one response.
RawResponse fetch(std::string_view host, std::uint16_t port, std::string_view raw_request,
                  bool head_request = false, std::string_view bind_address = {});

// One request to 127.0.0.1:port on a new connection, with "Host:
// 127.0.0.1:PORT" unless the fields name a Host (the form a browser on the
// server's own origin sends); a HEAD's answer is read without a body.
RawResponse fetch_local(std::uint16_t port, std::string_view method, std::string_view target,
                        std::vector<std::pair<std::string, std::string>> fields = {},
                        std::string_view body = {});

}  // namespace orvi::test
