#include "http/connection.hpp"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <string_view>
#include <vector>

#include "http/blocking_pool.hpp"
#include "http/cached_pages.hpp"
#include "http/chunked_decoder.hpp"
#include "http/connection_guard.hpp"
#include "http/transfer_coding.hpp"
#include "http/websocket_session.hpp"
#include "http/wire_format.hpp"

namespace orvi::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Engine limits; time-outs are in ConnectionLimits. Handlers limit the
// bodies they buffer.
constexpr std::size_t kHeaderLimit = 64 * 1024;
// A body the handler left unread (a refused upload) is read and dropped
// after the answer, so a client that retries (with credentials, after a 401)
// can do so on the same connection. Up to this size, and while bytes keep
// coming within kDrainStall; a longer body, or a stalled one, closes it.
constexpr std::uint64_t kDrainLimit = std::uint64_t(1) << 30;
constexpr auto kDrainStall = std::chrono::seconds(30);
constexpr std::size_t kDrainBlock = 64 * 1024;
// A chunked body's framing is read this much at a time; its data goes to the
// handler's buffer directly when nothing else is buffered.
constexpr std::size_t kChunkReadSize = 64 * 1024;
// The connection's read buffer never grows beyond this: a head is at most
// kHeaderLimit, chunked framing is consumed as it arrives, and requests
// pipelined behind the current one wait in what is left.
constexpr std::size_t kReadBufferLimit = kHeaderLimit + 2 * kChunkReadSize;
// A head is read this much at a time at most: most fit in one read, and a
// connection holds no more than this of its body's first bytes in the
// buffer (a thousand stalled uploads would otherwise keep 64 MB there).
constexpr std::size_t kHeadReadSize = 4 * 1024;
// A connection keeps a buffer no larger than this between requests.
constexpr std::size_t kIdleBufferSize = 16 * 1024;
// Closing with a body still arriving: input is read and dropped for a while
// first, so the client's send does not fail before it reads the answer.
constexpr std::uint64_t kLingerLimit = 16 * 1024 * 1024;
constexpr auto kLingerTime = std::chrono::seconds(5);

// Process-lifetime bodies at least this long go out with sendfile from their
// memory file: no copy through user space, and far fewer wake-ups.
constexpr std::size_t kSendfileThreshold = 64 * 1024;

// A file body's stretch found all in the page cache is sent from the
// connection's thread; the check is repeated for each stretch this long.
constexpr std::uint64_t kCachedBlock = 4 * 1024 * 1024;

constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0";

std::optional<PeerAddress> peer_of(const tcp::socket& socket) {
    error_code ec;
    auto ep = socket.remote_endpoint(ec);
    if (ec) return std::nullopt;
    PeerAddress peer;
    peer.port = ep.port();
    auto a = ep.address();
    if (a.is_v4()) {
        peer.ip = IpAddress::v4(a.to_v4().to_bytes());
    } else {
        peer.ip = IpAddress::v6(a.to_v6().to_bytes());
    }
    return peer;
}

bool starts_with_http2_preface(const beast::flat_buffer& buffer) {
    auto data = buffer.data();
    std::string_view bytes(static_cast<const char*>(data.data()), data.size());
    return bytes.starts_with(kHttp2Preface);
}

// The request body, read from the connection as the handler asks for it.
//
// A body framed by Content-Length is read straight into the caller's buffer
// (after what the header read already buffered), so a large upload costs one
// copy; a chunked one is decoded by ChunkedDecoder, which bounds its size
// lines and trailers, and its data also goes straight to the caller's buffer
// when nothing is buffered.
class ConnectionBodyReader final : public BodyReader {
public:
    ConnectionBodyReader(tcp::socket& socket, beast::flat_buffer& buffer, ConnectionGuard& guard,
                         const bhttp::request_parser<bhttp::empty_body>& header,
                         bool expect_continue)
        : socket_(socket), buffer_(buffer), guard_(guard), expect_continue_(expect_continue) {
        auto length = header.content_length();
        if (length && !header.chunked()) {
            announced_ = *length;
            remaining_ = *length;
        } else {
            chunked_.emplace(kHeaderLimit);
        }
    }

    asio::awaitable<std::size_t> read_some(std::span<char> buf, error_code& ec) override {
        ec = {};
        if (done() || buf.empty()) co_return 0;
        if (expect_continue_) {
            // RFC 7231 5.1.1: the client waits for this before it sends the body.
            expect_continue_ = false;
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            co_await asio::async_write(socket_, asio::buffer(kContinue),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return 0;
        }
        if (!chunked_) co_return co_await read_framed(buf, ec);
        co_return co_await read_chunked(buf, ec);
    }

    std::optional<std::uint64_t> content_length() const noexcept override {
        if (!chunked_) return announced_;
        return std::nullopt;
    }

    bool done() const noexcept override { return chunked_ ? chunked_->done() : remaining_ == 0; }

    // The 100 Continue was owed but never sent: the client may never send the body.
    bool body_withheld() const noexcept { return expect_continue_; }

    std::optional<std::uint64_t> remaining() const noexcept {
        if (!chunked_) return remaining_;
        return std::nullopt;
    }

private:
    asio::awaitable<std::size_t> read_framed(std::span<char> buf, error_code& ec) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), remaining_));
        std::size_t n = 0;
        if (buffer_.size() > 0) {
            n = asio::buffer_copy(asio::buffer(buf.data(), want), buffer_.data());
            buffer_.consume(n);
        } else {
            n = co_await receive(asio::buffer(buf.data(), want), ec);
            if (ec) co_return 0;
        }
        remaining_ -= n;
        co_return n;
    }

    asio::awaitable<std::size_t> read_chunked(std::span<char> buf, error_code& ec) {
        ChunkedDecoder& decoder = *chunked_;
        for (;;) {
            if (buffer_.size() > 0) {
                auto data = buffer_.data();
                const auto step =
                    decoder.decode({static_cast<const char*>(data.data()), data.size()}, buf);
                buffer_.consume(step.consumed);
                if (decoder.error() != ChunkedDecoder::Error::none) {
                    ec = bhttp::error::bad_chunk;
                    co_return 0;
                }
                if (step.produced > 0 || decoder.done()) co_return step.produced;
            }
            // Nothing buffered: chunk data goes straight into the caller's
            // buffer, everything else through the connection's.
            if (const std::uint64_t left = decoder.data_left(); left > 0) {
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), left));
                const std::size_t n = co_await receive(asio::buffer(buf.data(), want), ec);
                if (ec) co_return 0;
                decoder.took_data(n);
                co_return n;
            }
            const std::size_t n = co_await receive(buffer_.prepare(kChunkReadSize), ec);
            if (ec) co_return 0;
            buffer_.commit(n);
        }
    }

    // One read from the socket, timed by the body's pause limit.
    asio::awaitable<std::size_t> receive(asio::mutable_buffer into, error_code& ec) {
        if (guard_.expired()) {
            ec = asio::error::timed_out;
            co_return 0;
        }
        guard_.body_read();
        const std::size_t n =
            co_await socket_.async_read_some(into, asio::redirect_error(asio::use_awaitable, ec));
        guard_.busy();
        if (ec == asio::error::eof) ec = bhttp::error::partial_message;
        if (!ec && guard_.expired()) ec = asio::error::timed_out;
        co_return ec ? 0 : n;
    }

    tcp::socket& socket_;
    beast::flat_buffer& buffer_;
    ConnectionGuard& guard_;
    std::optional<ChunkedDecoder> chunked_;
    std::uint64_t announced_ = 0;
    std::uint64_t remaining_ = 0;
    bool expect_continue_;
};

Request to_request(const bhttp::request<bhttp::empty_body>& msg) {
    Request req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.version = msg.version() >= 11 ? 11 : 10;
    for (const auto& f : msg) req.fields.add(std::string(f.name_string()), std::string(f.value()));
    return req;
}

bool expects_continue(const bhttp::request<bhttp::empty_body>& msg) {
    auto it = msg.find(bhttp::field::expect);
    return msg.version() >= 11 && it != msg.end() && beast::iequals(it->value(), "100-continue");
}

// Reads and discards what the handler left of the body, within kDrainLimit
// bytes, each read within kDrainStall; false when the body did not end so.
asio::awaitable<bool> drain(tcp::socket& socket, ConnectionBodyReader& body) {
    std::vector<char> scratch(kDrainBlock);
    asio::steady_timer stall(socket.get_executor());
    bool stalled = false;
    std::uint64_t total = 0;
    while (!body.done()) {
        stall.expires_after(kDrainStall);
        stall.async_wait([&socket, &stalled](const error_code& e) {
            if (e) return;
            stalled = true;
            socket.cancel();
        });
        error_code ec;
        total += co_await body.read_some(scratch, ec);
        stall.cancel();
        if (ec || stalled || total > kDrainLimit) co_return false;
    }
    co_return true;
}

// Writes all of `buffers`. Each wait for the client to take more runs under
// the guard's write deadline, which every part taken renews: a client that
// keeps reading is never cut, one that stops is closed.
template <class ConstBuffers>
asio::awaitable<void> write_all(tcp::socket& socket, ConnectionGuard& guard,
                                const ConstBuffers& buffers, error_code& ec) {
    beast::buffers_suffix<ConstBuffers> rest(buffers);
    const std::size_t all = beast::buffer_bytes(buffers);
    for (std::size_t left = all; left > 0;) {
        if (left == all)
            guard.writing();
        else
            guard.write_blocked();  // the last write was short: the socket is full
        const std::size_t n =
            co_await socket.async_write_some(rest, asio::redirect_error(asio::use_awaitable, ec));
        guard.busy();
        if (ec) co_return;
        rest.consume(n);
        left -= n;
    }
}

// Waits until the socket takes more, under the guard's write deadline.
asio::awaitable<void> wait_writable(tcp::socket& socket, ConnectionGuard& guard, error_code& ec) {
    guard.write_blocked();
    co_await socket.async_wait(tcp::socket::wait_write,
                               asio::redirect_error(asio::use_awaitable, ec));
    guard.busy();
}

asio::awaitable<error_code> write_stream(tcp::socket& socket, ConnectionGuard& guard,
                                         BodySource& source, bool chunked) {
    error_code ec;
    for (;;) {
        std::span<const char> piece = co_await source.next(ec);
        if (ec) co_return ec;
        if (piece.empty()) break;
        if (chunked) {
            char size_line[24];
            int len = std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
            std::array<asio::const_buffer, 3> bufs{asio::buffer(size_line, std::size_t(len)),
                                                   asio::buffer(piece.data(), piece.size()),
                                                   asio::buffer("\r\n", 2)};
            co_await write_all(socket, guard, bufs, ec);
        } else {
            co_await write_all(socket, guard, asio::buffer(piece.data(), piece.size()), ec);
        }
        if (ec) co_return ec;
    }
    if (chunked) co_await write_all(socket, guard, asio::buffer("0\r\n\r\n", 5), ec);
    co_return ec;
}

// The socket in non-blocking mode, as sendfile needs it: set once, since
// Asio remembers the mode and asking costs no system call.
error_code make_non_blocking(tcp::socket& socket) {
    error_code ec;
    if (!socket.native_non_blocking()) socket.native_non_blocking(true, ec);
    return ec;
}

// Sends length bytes of fd from offset 0. The descriptor is a memory file
// (no disk reads), so this may run on the connection's thread.
asio::awaitable<error_code> send_file(tcp::socket& socket, ConnectionGuard& guard, int fd,
                                      std::uint64_t length) {
    error_code ec = make_non_blocking(socket);
    if (ec) co_return ec;
    off_t offset = 0;
    while (static_cast<std::uint64_t>(offset) < length) {
        ssize_t n =
            ::sendfile(socket.native_handle(), fd, &offset,
                       static_cast<std::size_t>(length - static_cast<std::uint64_t>(offset)));
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            co_await wait_writable(socket, guard, ec);
            if (ec) co_return ec;
            continue;
        }
        co_return n == 0 ? error_code(asio::error::eof)
                         : error_code(errno, boost::system::system_category());
    }
    co_return ec;
}

// Writes what the socket takes of `bytes` now, marked as followed by more
// (MSG_MORE), so they go out with what is sent next; the count written.
std::size_t send_held_back(tcp::socket& socket, std::string_view bytes) {
    for (;;) {
        const ssize_t n = ::send(socket.native_handle(), bytes.data(), bytes.size(),
                                 MSG_MORE | MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return 0;  // the asynchronous write sees the error, if any
    }
}

// Sends part of a file with sendfile. Stretches of up to kCachedBlock bytes
// that are all in the page cache go out from this thread (the copy cannot
// wait for the disk); any other stretch goes out on the blocking pool, one
// hop sending until the socket buffer is full. Then this thread waits for
// room; the socket is not touched by anyone else meanwhile.
asio::awaitable<error_code> send_file_part(tcp::socket& socket, ConnectionGuard& guard,
                                           const FileBody& file) {
    error_code ec = make_non_blocking(socket);
    if (ec) co_return ec;
    off_t offset = static_cast<off_t>(file.offset);
    std::uint64_t left = file.length;
    const int out = socket.native_handle();
    // Sent from here up to this offset without asking again; a wait for the
    // socket resets it, since pages may leave the cache meanwhile.
    std::uint64_t cached_until = 0;
    while (left > 0) {
        int error = 0;
        const std::uint64_t at = static_cast<std::uint64_t>(offset);
        if (file.cached_send && at >= cached_until) {
            const std::uint64_t block = std::min<std::uint64_t>(left, kCachedBlock);
            if (pages_cached(file.fd, at, block)) cached_until = at + block;
        }
        if (at < cached_until) {
            const ssize_t n =
                ::sendfile(out, file.fd, &offset, static_cast<std::size_t>(cached_until - at));
            if (n > 0) {
                left -= static_cast<std::uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            error = n == 0 ? EIO : errno;  // 0: the file is shorter than announced
        } else {
            error = co_await file.pool->run([&]() -> int {
                while (left > 0) {
                    const std::size_t want =
                        static_cast<std::size_t>(std::min<std::uint64_t>(left, 1u << 30));
                    ssize_t n = ::sendfile(out, file.fd, &offset, want);
                    if (n > 0) {
                        left -= static_cast<std::uint64_t>(n);
                        continue;
                    }
                    if (n < 0 && errno == EINTR) continue;
                    return n == 0 ? EIO : errno;
                }
                return 0;
            });
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            cached_until = 0;
            co_await wait_writable(socket, guard, ec);
            if (ec) co_return ec;
            continue;
        }
        if (error) co_return error_code(error, boost::system::system_category());
    }
    co_return ec;
}

// Writes the whole response; false when the connection cannot go on (the
// client went, or stopped taking the answer for the guard's write limit).
asio::awaitable<bool> write_response(tcp::socket& socket, ConnectionGuard& guard, Response& res,
                                     unsigned version, bool keep_alive, bool head_request) {
    const Framing framing = choose_framing(res, version);
    const std::string head = serialize_head(res, version, keep_alive, framing);
    const bool send_body = !head_request && framing.kind != Framing::Kind::none;
    error_code ec;

    if (auto* stream = std::get_if<StreamBody>(&res.body)) {
        co_await write_all(socket, guard, asio::buffer(head), ec);
        if (ec) co_return false;
        if (send_body && stream->source) {
            ec = co_await write_stream(socket, guard, *stream->source,
                                       framing.kind == Framing::Kind::chunked);
            if (ec) co_return false;
        }
        co_return true;
    }

    if (auto* file = std::get_if<FileBody>(&res.body)) {
        const bool body_follows = send_body && file->length > 0;
        // Held back for the file's first bytes: one push, one wake-up of the
        // client, instead of a segment for the head alone.
        const std::size_t sent = body_follows ? send_held_back(socket, head) : 0;
        if (sent < head.size())
            co_await write_all(socket, guard, asio::buffer(head.data() + sent, head.size() - sent),
                               ec);
        if (!ec && body_follows) ec = co_await send_file_part(socket, guard, *file);
        co_return !ec;
    }

    std::string_view body;
    if (auto* s = std::get_if<std::string>(&res.body)) body = *s;
    if (auto* b = std::get_if<StaticBytes>(&res.body)) {
        if (send_body && b->fd >= 0 && b->bytes.size() >= kSendfileThreshold) {
            const std::size_t sent = send_held_back(socket, head);
            if (sent < head.size())
                co_await write_all(socket, guard,
                                   asio::buffer(head.data() + sent, head.size() - sent), ec);
            if (!ec) ec = co_await send_file(socket, guard, b->fd, b->bytes.size());
            co_return !ec;
        }
        body = b->bytes;
    }
    if (!send_body) body = {};
    // Head and body in one gathered write: one system call for small answers.
    std::array<asio::const_buffer, 2> bufs{asio::buffer(head),
                                           asio::buffer(body.data(), body.size())};
    co_await write_all(socket, guard, bufs, ec);
    co_return !ec;
}

// Half-closes, then reads and drops what the client still sends until it
// closes too, kLingerLimit bytes have arrived or kLingerTime has passed.
asio::awaitable<void> linger_close(tcp::socket& socket) {
    error_code ec;
    socket.shutdown(tcp::socket::shutdown_send, ec);
    asio::steady_timer timer(socket.get_executor());
    timer.expires_after(kLingerTime);
    timer.async_wait([&socket](const error_code& e) {
        if (!e) socket.cancel();
    });
    std::array<char, 16 * 1024> scratch;
    std::uint64_t total = 0;
    while (total < kLingerLimit) {
        std::size_t n = co_await socket.async_read_some(
            asio::buffer(scratch), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        total += n;
    }
    timer.cancel();
}

Response internal_error() {
    Response res = empty_response(500);
    res.close = true;
    return res;
}

// Beast's own refusals of a head whose Content-Length and Transfer-Encoding
// fields conflict or do not parse: a body may follow it.
bool framing_field_error(const error_code& ec) noexcept {
    return ec == bhttp::error::bad_transfer_encoding || ec == bhttp::error::bad_content_length ||
           ec == bhttp::error::multiple_content_length;
}

asio::awaitable<void> close_after_bad_request(tcp::socket& socket, ConnectionGuard& guard,
                                              const error_code& ec) {
    // Answered by the connection itself: this response passes no layer.
    Response res = plain_text(400, "Bad Request");
    const bool sent = co_await write_response(socket, guard, res, 11, false, false);
    if (sent && framing_field_error(ec)) co_await linger_close(socket);
}

// Beast leaves a Transfer-Encoding that does not end in chunked unchecked
// (the request then seems to have no body) and decodes "gzip, chunked" as
// plain chunked; the framing is judged here instead.
RequestFraming framing_of(const bhttp::request_parser<bhttp::empty_body>& header) {
    const auto& msg = header.get();
    std::vector<std::string_view> codings;
    for (auto [it, end] = msg.equal_range(bhttp::field::transfer_encoding); it != end; ++it)
        codings.push_back(it->value());
    RequestFraming framing = judge_request_framing(
        codings, msg.find(bhttp::field::content_length) != msg.end(), msg.version());
    // The body reader relies on Beast for chunked bodies: both must agree.
    if (framing.kind == RequestFraming::Kind::chunked && !header.chunked())
        framing = {RequestFraming::Kind::faulty, "Malformed Transfer-Encoding"};
    return framing;
}

// Answered by the connection itself, before any handler or layer. Where the
// body ends is unknown or cannot be decoded, so nothing after the head is
// read as a request: what the client still sends is dropped before closing.
asio::awaitable<void> refuse_framing(tcp::socket& socket, ConnectionGuard& guard,
                                     const RequestFraming& framing, unsigned version,
                                     bool head_request) {
    const int status = framing.kind == RequestFraming::Kind::unsupported ? 501 : 400;
    Response res = plain_text(status, std::string(framing.reason));
    if (co_await write_response(socket, guard, res, version, false, head_request))
        co_await linger_close(socket);
}

// Reads a request head as async_read_header would, and tells the guard
// when its first byte arrives (a connection kept alive is idle until then).
// Not inlined: g++ 12 then misreports the frame's deallocation
// (-Wmismatched-new-delete).
[[gnu::noinline]] asio::awaitable<void> read_head(tcp::socket& socket, beast::flat_buffer& buffer,
                                                  bhttp::request_parser<bhttp::empty_body>& header,
                                                  ConnectionGuard& guard, error_code& ec) {
    ec = {};
    bool started = false;
    for (;;) {
        if (buffer.size() > 0) {
            if (!started) {
                guard.head_started();
                started = true;
            }
            const std::size_t used = header.put(buffer.data(), ec);
            buffer.consume(used);
            if (ec == bhttp::error::need_more) {
                ec = {};
            } else if (ec || header.is_header_done()) {
                co_return;
            }
        }
        const std::size_t room =
            std::min<std::size_t>(kHeadReadSize, buffer.max_size() - buffer.size());
        if (room == 0) {
            ec = bhttp::error::buffer_overflow;
            co_return;
        }
        if (guard.expired()) {
            ec = asio::error::timed_out;
            co_return;
        }
        const std::size_t n = co_await socket.async_read_some(
            buffer.prepare(room), asio::redirect_error(asio::use_awaitable, ec));
        buffer.commit(n);
        if (ec == asio::error::eof) {
            // Nothing of a head yet: a clean end between requests.
            ec = buffer.size() == 0 && !header.got_some()
                     ? error_code(bhttp::error::end_of_stream)
                     : error_code(bhttp::error::partial_message);
        }
        if (ec) co_return;
        if (guard.expired()) {
            ec = asio::error::timed_out;
            co_return;
        }
    }
}

}  // namespace

asio::awaitable<void> serve_connection(tcp::socket socket, SharedHandler handler,
                                       ConnectionLimits limits) {
    error_code ec;
    socket.set_option(tcp::no_delay(true), ec);
    const std::optional<PeerAddress> peer = peer_of(socket);
    beast::flat_buffer buffer(kReadBufferLimit);
    ConnectionGuard guard(socket, limits);
    guard.head_started();  // a new connection owes its first head
    // An accepted WebSocket upgrade ends the request loop.
    std::optional<bhttp::request<bhttp::empty_body>> upgrade;
    Response upgrade_answer;

    for (;;) {
        bhttp::request_parser<bhttp::empty_body> header;
        header.header_limit(kHeaderLimit);
        header.body_limit(boost::none);
        co_await read_head(socket, buffer, header, guard, ec);
        guard.busy();
        if (ec) {
            // A clean end between requests, a reset, a client too slow for
            // its limits, or the HTTP/2 preface (not supported): close
            // without an answer. Other bytes that do not parse as a request
            // get a 400 first.
            const bool quiet = ec == bhttp::error::end_of_stream || ec == asio::error::eof ||
                               ec == asio::error::connection_reset || guard.expired() ||
                               starts_with_http2_preface(buffer) || buffer.size() == 0;
            if (!quiet) co_await close_after_bad_request(socket, guard, ec);
            break;
        }

        const auto& msg = header.get();
        const bool head_request = msg.method() == bhttp::verb::head;
        if (const RequestFraming framing = framing_of(header);
            framing.kind == RequestFraming::Kind::faulty ||
            framing.kind == RequestFraming::Kind::unsupported) {
            co_await refuse_framing(socket, guard, framing, msg.version() >= 11 ? 11 : 10,
                                    head_request);
            break;
        }
        Request req = to_request(msg);
        bool keep_alive = msg.keep_alive();
        const bool expect_continue = expects_continue(msg);

        std::shared_ptr<ConnectionBodyReader> body;
        if (!header.is_done()) {
            body = std::make_shared<ConnectionBodyReader>(socket, buffer, guard, header,
                                                          expect_continue);
            req.body = body;
        }

        Response res;
        try {
            res = co_await (*handler)(peer, req);
        } catch (const std::exception&) {
            res = internal_error();
        }
        req.body.reset();

        if (res.websocket) {
            // An upgrade has no body: one announced makes the request a bad one.
            if (!body) {
                upgrade.emplace(header.release());
                upgrade_answer = std::move(res);
                break;
            }
            res = plain_text(400, "Bad Request");
        }
        if (res.close || guard.expired()) keep_alive = false;
        if (auto c = res.fields.find("connection"); c && iequals(*c, "close")) keep_alive = false;
        if (body && !body->done()) {
            // What the handler left unread is drained after the answer: a
            // chunked body, or an announced one within kDrainLimit. A body
            // still waiting for its 100 Continue was refused before the client
            // sent it, and whether it follows is unknown: that one closes.
            auto left = body->remaining();
            if (body->body_withheld() || (left && *left > kDrainLimit)) keep_alive = false;
        }
        if (choose_framing(res, req.version).kind == Framing::Kind::until_close && !head_request)
            keep_alive = false;

        if (!co_await write_response(socket, guard, res, req.version, keep_alive, head_request))
            break;
        if (!keep_alive) {
            if (body && !body->done()) co_await linger_close(socket);
            break;
        }
        if (body && !body->done() && !co_await drain(socket, *body)) break;
        body.reset();
        if (buffer.capacity() > kIdleBufferSize && buffer.size() <= kIdleBufferSize)
            buffer.shrink_to_fit();
        guard.idle();
    }
    if (upgrade) {
        start_websocket(std::move(socket), std::move(buffer), std::move(*upgrade),
                        std::move(upgrade_answer));
    } else {
        // What a client stopped taking is dropped (a reset), not left in
        // the kernel to be offered to it for minutes more.
        if (guard.write_stalled())
            socket.set_option(asio::socket_base::linger(true, 0), ec);
        else
            socket.shutdown(tcp::socket::shutdown_send, ec);
        socket.close(ec);
    }
}

}  // namespace orvi::http
