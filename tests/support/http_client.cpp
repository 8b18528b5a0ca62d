/*
 * Speaks HTTP/1.x over one non-blocking socket, turning each would-block result into a poll with a
 * deadline. Received bytes collect in buffer_, which fill() extends and the read_ methods consume
 * from the front, so whatever follows one response is the start of the next. read_response takes
 * the head line by line, then picks one of three ways to find the body's end. The free functions
 * build requests as text and wrap connect, send and read into a single call.
 */
#include "support/http_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace orvi::test {

namespace {

using Clock = std::chrono::steady_clock;

// The four-iterator form of equal also compares lengths, so a prefix does not match. Only ASCII
// letters are folded, whatever the locale.
bool iequals(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A socket address for a numeric IPv4 or IPv6 literal.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

SocketAddress parse_address(std::string_view host, std::uint16_t port) {
    SocketAddress result;
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string text(host);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&result.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&result.storage);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        result.length = sizeof(sockaddr_in);
        result.family = AF_INET;
    } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        result.length = sizeof(sockaddr_in6);
        result.family = AF_INET6;
    } else {
        throw std::invalid_argument("not a numeric address: " + text);
    }
    return result;
}

// Milliseconds left until `deadline`, for poll(); throws once it has passed.
int remaining_ms(Clock::time_point deadline, const char* what) {
    // The cast drops fractions, so less than 1 ms left already counts as expired. Throwing at zero
    // or below also keeps negative values from poll, which would take them as no time limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error(std::string("timed out ") + what);
    return static_cast<int>(left.count());
}

// The time left is worked out anew on each pass, so interruptions by signals do not extend the
// deadline. Error and hang-up events also end the wait; the caller's next socket call then reports
// them.
void wait_for(int fd, short events, Clock::time_point deadline, const char* what) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, remaining_ms(deadline, what));
        if (n > 0) return;
        if (n == 0) throw std::runtime_error(std::string("timed out ") + what);
        if (errno != EINTR) throw_errno("poll");
    }
}

}  // namespace

std::optional<std::string> RawResponse::field(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

std::vector<std::string> RawResponse::fields_named(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields)
        if (iequals(n, name)) out.push_back(v);
    return out;
}

Client Client::connect(std::string_view host, std::uint16_t port, std::string_view bind_address) {
    SocketAddress peer = parse_address(host, port);
    int fd = ::socket(peer.family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) throw_errno("socket");
    // The client owns the descriptor from here on, so an exception further down closes it.
    Client client(fd);
    if (!bind_address.empty()) {
        // Port 0 lets the kernel choose the local port.
        SocketAddress local = parse_address(bind_address, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local.storage), local.length) != 0)
            throw_errno("bind " + std::string(bind_address));
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer.storage), peer.length) != 0) {
        if (errno != EINPROGRESS) throw_errno("connect");
        wait_for(fd, POLLOUT, Clock::now() + client.timeout_, "connecting");
        // Writable means that the attempt has ended, not that it succeeded; SO_ERROR holds the
        // outcome.
        int error = 0;
        socklen_t len = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0) {
            errno = error;
            throw_errno("connect");
        }
    }
    return client;
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
Client::Client(Client&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      timeout_(other.timeout_) {}

Client& Client::operator=(Client&& other) noexcept {
    // Without this test a self-move would close the connection it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        buffer_ = std::move(other.buffer_);
        timeout_ = other.timeout_;
    }
    return *this;
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

void Client::send(std::string_view bytes) {
    // One deadline covers the whole of `bytes`, however many partial sends it takes.
    auto deadline = Clock::now() + timeout_;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a
        // SIGPIPE, which would by default end the test process.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(fd_, POLLOUT, deadline, "sending");
        } else if (errno != EINTR) {
            throw_errno("send");
        }
    }
}

bool Client::fill() {
    // The deadline is set per call, so a response that keeps trickling in may take longer than
    // timeout_ in total.
    auto deadline = Clock::now() + timeout_;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) return false;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_for(fd_, POLLIN, deadline, "waiting for the response");
        else if (errno != EINTR)
            throw_errno("recv");
    }
}

// Takes bytes up to the first newline and leaves the rest buffered. It also serves chunk size
// lines and trailers, so an end of stream there throws the same error.
std::string Client::read_line() {
    for (;;) {
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (!fill()) throw std::runtime_error("connection closed inside a response head");
    }
}

std::string Client::read_exact(std::size_t n) {
    while (buffer_.size() < n)
        if (!fill()) throw std::runtime_error("connection closed inside a response body");
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
}

std::string Client::read_chunked() {
    std::string body;
    for (;;) {
        std::string size_line = read_line();
        // The size is hexadecimal and anything from ';' on is cut off: "1a;x=1" gives 26. Without
        // a ';', find returns npos and substr keeps the whole line. stoul throws when there are no
        // digits.
        std::size_t size = std::stoul(size_line.substr(0, size_line.find(';')), nullptr, 16);
        if (size == 0) break;
        body += read_exact(size);
        // The line break after the data is not part of the size; reading it as an empty line also
        // shows that the size was right.
        if (!read_line().empty()) throw std::runtime_error("chunk not followed by CRLF");
    }
    // Reads through the empty line that ends the message, so that the next response starts at its
    // status line.
    while (!read_line().empty()) {  // trailer fields are dropped
    }
    return body;
}

std::string Client::read_to_close() {
    while (fill()) {
    }
    return std::exchange(buffer_, {});
}

RawResponse Client::read_response(bool head_request) {
    RawResponse res;
    std::string status_line = read_line();
    // "HTTP/1.1 200" is the shortest line accepted, at 12 characters: the minor version at index
    // 7, a space at 8 and the status at 9 to 11. A reason, if there is one, starts at 13.
    if (status_line.rfind("HTTP/1.", 0) != 0 || status_line.size() < 12 || status_line[8] != ' ')
        throw std::runtime_error("bad status line: " + status_line);
    res.version = status_line[7] == '0' ? 10 : 11;
    res.status = std::stoi(status_line.substr(9, 3));
    if (status_line.size() > 13) res.reason = status_line.substr(13);

    for (std::string line = read_line(); !line.empty(); line = read_line()) {
        auto colon = line.find(':');
        if (colon == std::string::npos) throw std::runtime_error("bad header line: " + line);
        // The name is kept exactly as received, while the value loses the blanks around it.
        res.fields.emplace_back(line.substr(0, colon),
                                std::string(trim(std::string_view(line).substr(colon + 1))));
    }

    // Such a response may still carry a Content-Length, as a HEAD answer does; waiting for that
    // many bytes would run into the timeout.
    bool no_body = head_request || res.status / 100 == 1 || res.status == 204 || res.status == 304;
    if (no_body) return res;
    auto te = res.field("transfer-encoding");
    // Chunked framing wins over Content-Length. Comparing the last seven characters also accepts
    // "gzip, chunked"; the body is then unchunked but still compressed.
    if (te && te->size() >= 7 && iequals(te->substr(te->size() - 7), "chunked")) {
        res.body = read_chunked();
    } else if (auto length = res.field("content-length")) {
        res.body = read_exact(std::stoul(*length));
    } else {
        res.body = read_to_close();
    }
    return res;
}

bool Client::peer_closed(std::chrono::milliseconds wait) {
    // Buffered bytes mean that the peer sent something more, so the answer is false without
    // polling.
    if (!buffer_.empty()) return false;
    pollfd p{fd_, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(wait.count()));
    // A connection still open and silent after `wait` ends up here, as does a failed poll.
    if (n <= 0) return false;
    char chunk[4096];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got == 0) return true;
    if (got < 0) return errno == ECONNRESET;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return false;
}

// Closes the sending half only: the server sees end of input, while its response can still be
// read.
void Client::shutdown_write() {
    if (::shutdown(fd_, SHUT_WR) != 0) throw_errno("shutdown");
}

// Given fields are written in their order, duplicates included, and nothing checks them, so a test
// can send contradictory ones. An empty PUT gets "Content-Length: 0".
std::string make_request(std::string_view method, std::string_view target,
                         std::vector<std::pair<std::string, std::string>> fields,
                         std::string_view body, std::string_view version) {
    auto has = [&](std::string_view name) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const auto& f) { return iequals(f.first, name); });
    };
    std::string out;
    out.append(method).append(" ").append(target).append(" ").append(version).append("\r\n");
    if (!has("host")) out += "Host: 127.0.0.1\r\n";
    for (const auto& [name, value] : fields) out.append(name).append(": ").append(value) += "\r\n";
    bool wants_length = !body.empty() || method == "POST" || method == "PUT";
    if (wants_length && !has("content-length") && !has("transfer-encoding"))
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out.append(body);
    return out;
}

// `chunk` must be at least 1, because the loop advances by it. Five bytes at 2 a chunk become
// pieces of 2, 2 and 1, with sizes in hexadecimal; an empty body gives just the last chunk.
std::string chunked_body(std::string_view body, std::size_t chunk) {
    std::string out;
    char size[32];
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        const std::string_view piece = body.substr(at, chunk);
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out.append(size).append(piece).append("\r\n");
    }
    return out + "0\r\n\r\n";
}

// The connection is closed on return, when `client` is destroyed.
RawResponse fetch(std::string_view host, std::uint16_t port, std::string_view raw_request,
                  bool head_request, std::string_view bind_address) {
    Client client = Client::connect(host, port, bind_address);
    client.send(raw_request);
    return client.read_response(head_request);
}

RawResponse fetch_local(std::uint16_t port, std::string_view method, std::string_view target,
                        std::vector<std::pair<std::string, std::string>> fields,
                        std::string_view body) {
    const bool has_host = std::any_of(fields.begin(), fields.end(),
                                      [](const auto& f) { return iequals(f.first, "host"); });
    // Set here so that make_request finds a Host and does not add its own, which lacks the port.
    if (!has_host) fields.insert(fields.begin(), {"Host", "127.0.0.1:" + std::to_string(port)});
    return fetch("127.0.0.1", port, make_request(method, target, std::move(fields), body),
                 method == "HEAD");
}

}  // namespace orvi::test
