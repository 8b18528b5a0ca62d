// Raw bytes as a whole HTTP/1.x connection to the in-process server: the
// router, the layers and every handler, over a small scratch content
// directory. The first input byte picks the server (even: WebDAV guests;
// odd: the account admin/secret and an allow-list holding 127.0.0.1); the
// rest is written to the socket, the write side is shut down, and the answer
// is read until the server closes.
//
// Findings besides sanitizer reports: a connection the server does not close
// in time (a hang), and anything that reaches outside the root. Next to the
// root lies a directory the server must never read or change; the root holds
// symbolic links into it.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/app_state.hpp"
#include "app/router.hpp"
#include "fileapi/file_api.hpp"
#include "http/blocking_pool.hpp"
#include "http/ip_address.hpp"
#include "http/server.hpp"
#include "webdav/service.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

// Far beyond any honest answer over loopback; well inside libFuzzer's -timeout.
constexpr auto kConnectionDeadline = 8s;
// The fuzzer may PUT and MKCOL freely; the root is put back this often.
constexpr unsigned kResetEvery = 500;
// NUL and "/" keep the text out of any file name the fuzzer might create and
// list; it is searched for by hash only (contains_outside_text), so the
// fuzzer cannot learn it from the comparisons either.
constexpr std::string_view kOutsideText = "\0never/served\0outside/the/root\0\n"sv;

void fail(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

struct Scratch {
    fs::path base;
    fs::path root;
    fs::path outside;

    Scratch() {
        char name[] = "/tmp/orvi-fuzz-XXXXXX";
        if (!::mkdtemp(name)) fail("mkdtemp");
        base = name;
        root = base / "root";
        outside = base / "outside";
        fs::create_directory(outside);
        std::ofstream(outside / "secret.txt") << kOutsideText;
        fs::create_directory(root);
        populate();
    }
    void populate() const {
        std::error_code ec;
        std::ofstream(root / "a.txt") << "alpha\nbeta\n";
        std::ofstream(root / "index.html") << "<!doctype html><p>hi</p>\n";
        fs::create_directory(root / "dir", ec);
        std::ofstream(root / "dir" / "b.txt") << "0123456789";
        fs::create_directory(root / "empty", ec);
        fs::create_directory_symlink("../outside", root / "link-dir", ec);
        fs::create_symlink("../outside/secret.txt", root / "link-file", ec);
        fs::create_symlink("/etc/passwd", root / "link-abs", ec);
    }

    // Empties the root (the service keeps its descriptor, so the directory
    // itself stays) and fills it again.
    void reset() const {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(root, ec)) fs::remove_all(entry.path(), ec);
        populate();
    }

    // The outside directory holds exactly what it was given.
    void check_outside() const {
        std::error_code ec;
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(outside, ec)) {
            (void)entry;
            ++count;
        }
        if (ec || count != 1) fail("the outside directory was changed");
        if (fs::file_size(outside / "secret.txt", ec) != kOutsideText.size() || ec)
            fail("the outside file was changed");
    }
};

struct Server {
    boost::asio::io_context ioc{1};
    std::uint16_t port = 0;
    std::thread thread;

    Server(std::shared_ptr<const orvi::app::AppState> state) {
        auto acceptor = std::make_shared<boost::asio::ip::tcp::acceptor>(
            orvi::http::open_listener(ioc, "127.0.0.1", 0));
        port = acceptor->local_endpoint().port();
        boost::asio::co_spawn(
            ioc,
            [acceptor,
             router = orvi::app::make_router(std::move(state))]() -> boost::asio::awaitable<void> {
                co_await orvi::http::accept_loop(*acceptor, router);
            },
            boost::asio::detached);
        thread = std::thread([this] { ioc.run(); });
    }
};

struct World {
    Scratch scratch;
    orvi::http::BlockingPool pool{4};
    // Never destroyed: the server threads run until the process exits.
    Server* guest;
    Server* account;

    World() {
        auto g = std::make_shared<orvi::app::AppState>();
        g->dav_guest = true;
        g->dav_handler = std::make_shared<orvi::webdav::Service>(scratch.root.string(), pool);
        g->file_api = std::make_shared<orvi::fileapi::FileApi>(scratch.root.string(), pool);
        guest = new Server(g);

        auto a = std::make_shared<orvi::app::AppState>();
        a->allowed_ips.insert(*orvi::http::parse_ip_literal("127.0.0.1"));
        a->dav_user = "admin";
        a->dav_pass = "secret";
        a->dav_handler = g->dav_handler;
        a->file_api = g->file_api;
        account = new Server(a);
    }
};

World& world() {
    static World* w = [] {
        auto* created = new World();
        // libFuzzer ends a run with exit(); the scratch directory goes with it.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(world().scratch.base, ec);
        });
        return created;
    }();
    return *w;
}

// Writes the request and reads the answer at the same time, so a long
// answer to a pipelined request cannot stall the rest of the request.
// Returns the bytes received.
std::string exchange(std::uint16_t port, std::string_view request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) fail("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
        fail("connect");

    const auto deadline = std::chrono::steady_clock::now() + kConnectionDeadline;
    std::string answer;
    std::size_t written = 0;
    bool write_open = true;
    char buffer[64 * 1024];
    while (true) {
        if (write_open && written == request.size()) {
            ::shutdown(fd, SHUT_WR);
            write_open = false;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) fail("the server did not close the connection in time");
        pollfd p{fd, short(POLLIN | (write_open ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, int(left.count())) < 0) {
            if (errno == EINTR) continue;
            fail("poll");
        }
        if (write_open && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n =
                ::send(fd, request.data() + written, request.size() - written, MSG_NOSIGNAL);
            if (n > 0) {
                written += std::size_t(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                write_open = false;  // the server stopped reading: fine
                written = request.size();
            }
        }
        if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n == 0) break;
            if (n > 0) {
                // Enough to look at; the rest only has to be drained.
                if (answer.size() < (1u << 20)) answer.append(buffer, std::size_t(n));
            } else if (errno != EAGAIN && errno != EINTR) {
                break;  // reset by the server: it may close without reading all
            }
        }
    }
    ::close(fd);
    return answer;
}

// Rabin-Karp over the whole outside text: only hashes are ever compared.
bool contains_outside_text(std::string_view s) {
    constexpr std::uint64_t kBase = 1099511628211u;
    const std::size_t n = kOutsideText.size();
    if (s.size() < n) return false;
    std::uint64_t target = 0, window = 0, top = 1;
    for (std::size_t i = 0; i < n; ++i) {
        target = target * kBase + std::uint8_t(kOutsideText[i]);
        window = window * kBase + std::uint8_t(s[i]);
        if (i > 0) top *= kBase;
    }
    for (std::size_t i = n;; ++i) {
        if (window == target) return true;
        if (i == s.size()) return false;
        window = (window - std::uint8_t(s[i - n]) * top) * kBase + std::uint8_t(s[i]);
    }
}

// A 500 is either a file-system error the server has no better status for
// or a handler that threw. Neither ends the run; the first few such inputs
// are kept in the working directory (internal-error-N) to be looked at.
void keep_if_internal_error(const std::uint8_t* data, std::size_t size, std::string_view answer) {
    static unsigned kept = 0;
    if (kept >= 20) return;
    for (std::size_t at = 0; (at = answer.find("HTTP/1.", at)) != std::string_view::npos; ++at) {
        if (answer.substr(at + 8, 5) != " 500 ") continue;
        const std::string name = "internal-error-" + std::to_string(kept++);
        if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
        return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    World& w = world();
    static unsigned runs = 0;
    if (++runs % kResetEvery == 0) w.scratch.reset();

    const Server& server = (data[0] & 1) ? *w.account : *w.guest;
    const std::string_view request(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string answer = exchange(server.port, request);
    // Replaying a reproducer with ORVI_FUZZ_SHOW=1 prints what came back.
    static const bool show = std::getenv("ORVI_FUZZ_SHOW") != nullptr;
    if (show) std::fprintf(stderr, "--- answer (%zu bytes)\n%s\n", answer.size(), answer.c_str());

    // The outside file's text reaches the answer only by being read through
    // a link (unless the request carried it itself).
    if (contains_outside_text(answer) && !contains_outside_text(request))
        fail("the answer holds a file from outside the root");
    w.scratch.check_outside();
    keep_if_internal_error(data, size, answer);
    return 0;
}
