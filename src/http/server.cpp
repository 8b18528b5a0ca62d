#include "http/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <fstream>

#include "http/connection.hpp"
#include "http/descriptor_reserve.hpp"

namespace orvi::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using boost::system::system_error;

namespace {

// Connections taken from the listen queue per wake-up, at most.
constexpr int kAcceptBatch = 128;
// While no descriptor can be had even with the reserve let go (other
// threads hold them all), the loop retries after a pause that doubles from
// the first to the last value: it never spins, and it resumes soon.
constexpr auto kFirstPause = std::chrono::milliseconds(1);
constexpr auto kLastPause = std::chrono::milliseconds(100);

// The system's largest listen queue: the kernel cuts a larger backlog to it.
int listen_backlog() {
    int n = 0;
    std::ifstream("/proc/sys/net/core/somaxconn") >> n;
    return n > 0 ? n : SOMAXCONN;
}

[[noreturn]] void fail(const char* what) {
    throw system_error(error_code(errno, boost::system::system_category()), what);
}

bool concerns_one_connection(const error_code& ec) {
    return ec == asio::error::connection_refused || ec == asio::error::connection_aborted ||
           ec == asio::error::connection_reset;
}

}  // namespace

tcp::acceptor open_listener(asio::io_context& ioc, const std::string& address,
                            unsigned short port) {
    // Made by hand: Asio's acceptor would not set close-on-exec.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("socket");
    int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        ::close(fd);
        fail("setsockopt SO_REUSEADDR");
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        ::close(fd);
        throw system_error(asio::error::invalid_argument, "bad listen address " + address);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        fail(("bind " + address + ":" + std::to_string(port)).c_str());
    }
    if (::listen(fd, listen_backlog()) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        fail("listen");
    }
    return tcp::acceptor(ioc, tcp::v4(), fd);
}

asio::awaitable<void> accept_loop(tcp::acceptor& acceptor, SharedHandler handler,
                                  ConnectionLimits limits) {
    auto executor = co_await asio::this_coro::executor;
    asio::steady_timer pause(executor);
    DescriptorReserve reserve;
    auto next_pause = kFirstPause;
    error_code ec;
    // The accepts below must fail at once when the listen queue is empty;
    // should that mode not be set, every wake-up takes one connection only.
    acceptor.non_blocking(true, ec);
    const int batch = ec ? 1 : kAcceptBatch;
    for (;;) {
        tcp::socket socket =
            co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
        // An awaited accept resumes only after every handler already queued
        // has run: with many busy connections that is one accept per pass
        // over all of them, and the listen queue overflows. So what else is
        // waiting in the queue is taken now, up to one queue's worth.
        for (int taken = 0; !ec;) {
            asio::co_spawn(executor, serve_connection(std::move(socket), handler, limits),
                           asio::detached);
            if (++taken == batch) break;
            socket = acceptor.accept(ec);
        }
        if (!ec || ec == asio::error::would_block || ec == asio::error::try_again ||
            concerns_one_connection(ec))
            continue;
        if (ec.category() == boost::system::system_category() && out_of_descriptors(ec.value()) &&
            reserve.refuse_waiting(acceptor.native_handle())) {
            // Accepting fails at once while the table is full, even with
            // nothing queued: wait for the next connection instead.
            next_pause = kFirstPause;
            co_await acceptor.async_wait(tcp::acceptor::wait_read,
                                         asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        pause.expires_after(next_pause);
        next_pause = std::min(next_pause * 2, kLastPause);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
}

}  // namespace orvi::http
