#include "http/websocket_session.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>

#include "http/websocket.hpp"

namespace orvi::http {

namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// A peer that completes neither the closing handshake nor anything else in
// this time is dropped; a silent one is pinged at half the idle time and
// dropped after it.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Text queued for a peer that does not read: beyond this the session ends.
constexpr std::size_t kSendQueueLimit = 1024 * 1024;

// Fields of the upgrade answer the layers may add; the handshake's own
// (Upgrade, Connection, Sec-WebSocket-Accept) are Beast's.
bool copies_to_handshake(std::string_view name) {
    return !iequals(name, "content-length") && !iequals(name, "content-type") &&
           !iequals(name, "connection") && !iequals(name, "upgrade") &&
           !iequals(name, "transfer-encoding");
}

class Channel final : public WebSocketChannel {
public:
    explicit Channel(tcp::socket socket)
        : ws_(beast::tcp_stream(std::move(socket))),
          signal_(ws_.get_executor(), std::chrono::steady_clock::time_point::max()) {
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = kHandshakeTimeout;
        timeout.idle_timeout = kIdleTimeout;
        timeout.keep_alive_pings = true;
        ws_.set_option(timeout);
        ws_.read_message_max(kWebSocketMessageLimit);
        ws_.auto_fragment(false);
    }

    asio::awaitable<bool> accept(const beast::http::request<beast::http::empty_body>& req,
                                 const Fields& extra) {
        ws_.set_option(websocket::stream_base::decorator([&extra](websocket::response_type& r) {
            for (const Field& f : extra)
                if (copies_to_handshake(f.name) && f.value.find_first_of("\r\n") == f.value.npos)
                    r.insert(f.name, f.value);
        }));
        error_code ec;
        co_await ws_.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
        // The decorator refers to `extra`, which the caller drops after this.
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type&) {}));
        co_return !ec;
    }

    asio::awaitable<std::optional<WebSocketMessage>> read(error_code& ec) override {
        ec = {};
        if (broken_) {
            ec = asio::error::operation_aborted;
            co_return std::nullopt;
        }
        buffer_.clear();
        co_await ws_.async_read(buffer_, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            broken_ = true;
            co_return std::nullopt;
        }
        WebSocketMessage msg;
        msg.binary = ws_.got_binary();
        msg.data = beast::buffers_to_string(buffer_.data());
        buffer_.clear();  // its capacity stays, at most one message
        co_return msg;
    }

    void send_text(std::string text) override {
        if (broken_ || closing_) return;
        if (queued_bytes_ + text.size() > kSendQueueLimit) {
            // The peer reads nothing: stop it here rather than hold its text.
            broken_ = true;
            beast::get_lowest_layer(ws_).cancel();
            return;
        }
        queued_bytes_ += text.size();
        queue_.push_back(std::move(text));
        if (!writing_) {
            writing_ = true;
            asio::co_spawn(ws_.get_executor(), write_queue(), asio::detached);
        }
    }

    asio::awaitable<void> close(std::uint16_t code) override {
        co_await writes_done();
        closing_ = true;
        if (broken_) co_return;
        error_code ec;
        co_await ws_.async_close(websocket::close_reason(code),
                                 asio::redirect_error(asio::use_awaitable, ec));
        broken_ = true;
    }

    asio::any_io_executor executor() override { return ws_.get_executor(); }

    // The writer holds a reference to this channel: it must end first.
    asio::awaitable<void> finish() {
        closing_ = true;
        if (writing_ && broken_) beast::get_lowest_layer(ws_).cancel();
        co_await writes_done();
        error_code ec;
        beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    asio::awaitable<void> write_queue() {
        while (!queue_.empty() && !broken_) {
            std::string text = std::move(queue_.front());
            queue_.pop_front();
            queued_bytes_ -= text.size();
            ws_.text(true);
            error_code ec;
            co_await ws_.async_write(asio::buffer(text),
                                     asio::redirect_error(asio::use_awaitable, ec));
            if (ec) broken_ = true;
        }
        queue_.clear();
        queued_bytes_ = 0;
        writing_ = false;
        signal_.cancel();
    }

    asio::awaitable<void> writes_done() {
        while (writing_) {
            error_code ec;
            co_await signal_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        }
    }

    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    std::size_t queued_bytes_ = 0;
    asio::steady_timer signal_;  // cancelled when the writer goes idle
    bool writing_ = false;
    bool closing_ = false;
    bool broken_ = false;
};

}  // namespace

namespace {

asio::awaitable<void> run_session(tcp::socket socket,
                                  beast::http::request<beast::http::empty_body> req, Response res) {
    Channel channel(std::move(socket));
    if (co_await channel.accept(req, res.fields)) {
        try {
            co_await res.websocket->run(channel);
        } catch (const std::exception&) {
        }
    }
    co_await channel.finish();
}

}  // namespace

void start_websocket(tcp::socket socket, beast::flat_buffer buffer,
                     beast::http::request<beast::http::empty_body> req, Response res) {
    // A client sends nothing before the 101; bytes after the head mean it
    // does not speak the protocol.
    if (buffer.size() > 0 || !res.websocket) return;
    auto executor = socket.get_executor();
    asio::co_spawn(executor, run_session(std::move(socket), std::move(req), std::move(res)),
                   asio::detached);
}

}  // namespace orvi::http
