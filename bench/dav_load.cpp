// Many concurrent WebDAV clients, each on one keep-alive connection of its
// own, checking every answer. Plain sockets and one thread per client, so the
// driver adds no event loop of its own to what is measured. Built and run by
// run_dav.sh and run_load.sh.
//
//   dav_load HOST PORT PREFIX CLIENTS PAIRS SIZE [AUTHORIZATION]
//   dav_load --for SECONDS HOST PORT PREFIX CLIENTS FILES SIZE [AUTHORIZATION]
//
// PREFIX must be an existing collection URL path ending in "/".
//
// Pairs (the first form): client c writes PREFIX/c<c>-<i>.bin for i in
// [0, PAIRS), SIZE bytes each (content derived from the name), reads it back
// and compares. A PUT must answer 201 or 204, a GET 200 with exactly the
// bytes written.
//
// Rounds (--for): client c makes the collection PREFIX/c<c>/ (MKCOL, 201),
// then until SECONDS have passed repeats a round of PUT, GET and PROPFIND:
// round r writes f<r % FILES>.bin with content derived from the name and r
// (PUT 201 the first time, 204 after), reads it back (200, exactly those
// bytes) and lists the collection (PROPFIND Depth 1, 207, one href for the
// collection and one for each file written so far, each file's name among
// them). A round that has begun is finished, so every PUT is read back.
//
// Anything else, a timeout (30 s) or a dropped connection counts as an
// error. When a response carries "Connection: close" the client reconnects
// before its next request.
//
// Prints one line of key=value pairs:
//   requests=N errors=N seconds=S req_per_s=R p50_ms=.. p90_ms=.. p99_ms=..
//   max_ms=.. put_p50_ms=.. put_p99_ms=.. get_p50_ms=.. get_p99_ms=..
//   connect_max_ms=.. put=N get=N propfind=N mkcol=N
// (latencies per request, a connection set up for it included;
// connect_max_ms is the slowest connection set-up alone; the last four count
// requests by method) and up to five error descriptions on standard error.
// Exit status 0 when every request succeeded, 1 otherwise, 2 on bad
// arguments.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Config {
    std::string host;
    int port = 0;
    std::string prefix;
    int clients = 0;
    int pairs = 0;
    std::size_t size = 0;
    std::string authorization;
    double seconds = 0;  // rounds for this long; 0: pairs
};

struct Response {
    int status = 0;
    bool close = false;
    std::string body;
};

std::mutex g_error_mutex;
std::vector<std::string> g_error_samples;

void note_error(std::string what) {
    std::lock_guard lock(g_error_mutex);
    if (g_error_samples.size() < 5) g_error_samples.push_back(std::move(what));
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

class Connection {
public:
    explicit Connection(const Config& cfg) : cfg_(cfg) {}
    ~Connection() { drop(); }

    bool open(std::string& why) {
        drop();
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return fail(why, "socket");
        timeval tv{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(cfg_.port));
        if (::inet_pton(AF_INET, cfg_.host.c_str(), &addr.sin_addr) != 1) {
            why = "bad host address";
            return false;
        }
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return fail(why, "connect");
        buffer_.clear();
        return true;
    }

    bool is_open() const { return fd_ >= 0; }
    void drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // extra: further header lines, each ending in CRLF.
    std::optional<Response> exchange(std::string_view method, std::string_view target,
                                     std::string_view body, std::string& why,
                                     std::string_view extra = {}) {
        std::string head;
        head.reserve(256);
        head.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: ");
        head.append(cfg_.host).append(":").append(std::to_string(cfg_.port)).append("\r\n");
        if (!cfg_.authorization.empty())
            head.append("Authorization: ").append(cfg_.authorization).append("\r\n");
        if (method == "PUT") head.append("Content-Type: application/octet-stream\r\n");
        if (method == "PUT" || !body.empty())
            head.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
        head.append(extra).append("\r\n");
        if (!send_all(head, why) || !send_all(body, why)) return std::nullopt;
        return read_response(why);
    }

private:
    bool fail(std::string& why, const char* what) {
        why = std::string(what) + ": " + std::strerror(errno);
        drop();
        return false;
    }

    bool send_all(std::string_view data, std::string& why) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail(why, "send");
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads at least one more byte into buffer_.
    bool fill(std::string& why) {
        char chunk[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n == 0) {
                why = "connection closed by the server";
                drop();
                return false;
            }
            if (n < 0) return fail(why, errno == EAGAIN ? "recv (timed out)" : "recv");
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }

    bool read_line(std::string& line, std::string& why) {
        std::size_t eol;
        while ((eol = buffer_.find("\r\n")) == std::string::npos)
            if (!fill(why)) return false;
        line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 2);
        return true;
    }

    bool read_exact(std::size_t n, std::string& out, std::string& why) {
        while (buffer_.size() < n)
            if (!fill(why)) return false;
        out.append(buffer_, 0, n);
        buffer_.erase(0, n);
        return true;
    }

    std::optional<Response> read_response(std::string& why) {
        for (;;) {
            Response res;
            std::string line;
            if (!read_line(line, why)) return std::nullopt;
            if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) {
                why = "bad status line: " + line.substr(0, 80);
                drop();
                return std::nullopt;
            }
            res.status = std::atoi(line.c_str() + 9);
            bool http10 = line.compare(0, 8, "HTTP/1.0") == 0;
            res.close = http10;
            std::optional<std::size_t> length;
            bool chunked = false;
            for (;;) {
                if (!read_line(line, why)) return std::nullopt;
                if (line.empty()) break;
                auto colon = line.find(':');
                if (colon == std::string::npos) continue;
                std::string_view name = trim(std::string_view(line).substr(0, colon));
                std::string_view value = trim(std::string_view(line).substr(colon + 1));
                if (iequals(name, "content-length")) {
                    length = std::strtoull(std::string(value).c_str(), nullptr, 10);
                } else if (iequals(name, "transfer-encoding")) {
                    chunked = value.find("chunked") != std::string_view::npos;
                } else if (iequals(name, "connection")) {
                    if (iequals(value, "close")) res.close = true;
                    if (iequals(value, "keep-alive")) res.close = false;
                }
            }
            if (res.status >= 100 && res.status < 200) continue;  // interim answer
            if (chunked) {
                for (;;) {
                    if (!read_line(line, why)) return std::nullopt;
                    std::size_t n = std::strtoull(line.c_str(), nullptr, 16);
                    if (n == 0) {
                        do {
                            if (!read_line(line, why)) return std::nullopt;
                        } while (!line.empty());
                        break;
                    }
                    std::string crlf;
                    if (!read_exact(n, res.body, why) || !read_exact(2, crlf, why))
                        return std::nullopt;
                }
            } else if (length) {
                if (!read_exact(*length, res.body, why)) return std::nullopt;
            } else if (res.status != 204 && res.status != 304) {
                // Delimited by the end of the connection.
                std::string ignored;
                while (fill(ignored)) {
                }
                res.body = std::move(buffer_);
                buffer_.clear();
                res.close = true;
            }
            if (res.close) drop();
            return res;
        }
    }

    const Config& cfg_;
    int fd_ = -1;
    std::string buffer_;
};

std::string content_for(const std::string& name, std::size_t size) {
    std::string out(size, '\0');
    std::uint64_t x = std::hash<std::string>{}(name) | 1;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<char>(x);
    }
    return out;
}

struct ClientResult {
    long requests = 0;
    long errors = 0;
    long put = 0, get = 0, propfind = 0, mkcol = 0;
    double connect_max_ms = 0;
    std::vector<double> latencies_ms;
    std::vector<double> put_ms, get_ms;  // the same, of PUTs and of GETs alone
    double done_ms = 0;                  // from the common start to this client's last answer
};

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One client's connection and tally: every request goes through send(),
// every verdict through check().
class Client {
public:
    Client(const Config& cfg, ClientResult& result) : conn_(cfg), result_(result) {}

    std::optional<Response> send(std::string_view method, const std::string& target,
                                 std::string_view body = {}, std::string_view extra = {}) {
        std::string why;
        ++result_.requests;
        if (method == "PUT") ++result_.put;
        if (method == "GET") ++result_.get;
        if (method == "PROPFIND") ++result_.propfind;
        if (method == "MKCOL") ++result_.mkcol;
        auto t0 = Clock::now();
        std::optional<Response> res;
        bool connected = conn_.is_open();
        if (!connected) {
            connected = conn_.open(why);
            result_.connect_max_ms = std::max(result_.connect_max_ms, ms_since(t0));
        }
        if (connected) res = conn_.exchange(method, target, body, why, extra);
        const double ms = ms_since(t0);
        result_.latencies_ms.push_back(ms);
        if (method == "PUT") result_.put_ms.push_back(ms);
        if (method == "GET") result_.get_ms.push_back(ms);
        if (!res) {
            ++result_.errors;
            note_error(std::string(method) + " " + target + ": " + why);
        }
        return res;
    }

    // Counts an error with this description unless ok.
    void check(bool ok, std::string_view method, const std::string& target, const Response& res,
               std::string_view detail = {}) {
        if (ok) return;
        ++result_.errors;
        std::string what =
            std::string(method) + " " + target + ": status " + std::to_string(res.status);
        if (!detail.empty()) what.append(", ").append(detail);
        note_error(std::move(what));
    }

private:
    Connection conn_;
    ClientResult& result_;
};

void run_pairs(const Config& cfg, int client, std::latch& start, ClientResult& result) {
    Client conn(cfg, result);
    result.latencies_ms.reserve(static_cast<std::size_t>(cfg.pairs) * 2);
    start.arrive_and_wait();
    const auto t0 = Clock::now();
    for (int i = 0; i < cfg.pairs; ++i) {
        std::string target =
            cfg.prefix + "c" + std::to_string(client) + "-" + std::to_string(i) + ".bin";
        std::string body = content_for(target, cfg.size);
        if (auto res = conn.send("PUT", target, body))
            conn.check(res->status == 201 || res->status == 204, "PUT", target, *res);
        if (auto res = conn.send("GET", target)) {
            bool ok = res->status == 200 && res->body == body;
            conn.check(ok, "GET", target, *res,
                       res->status == 200
                           ? "body of " + std::to_string(res->body.size()) + " bytes differs"
                           : "");
        }
    }
    result.done_ms = ms_since(t0);
}

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

constexpr std::string_view kPropfindBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<propfind xmlns=\"DAV:\"><prop><getcontentlength/><getetag/></prop></propfind>\n";

void run_rounds(const Config& cfg, int client, std::latch& start, ClientResult& result) {
    Client conn(cfg, result);
    const std::string dir = cfg.prefix + "c" + std::to_string(client) + "/";
    start.arrive_and_wait();
    const auto deadline = Clock::now() + std::chrono::duration<double>(cfg.seconds);
    if (auto res = conn.send("MKCOL", dir)) conn.check(res->status == 201, "MKCOL", dir, *res);
    for (long round = 0; Clock::now() < deadline; ++round) {
        const long file = round % cfg.pairs;
        const std::string name = "f" + std::to_string(file) + ".bin";
        const std::string target = dir + name;
        const std::string body = content_for(target + "#" + std::to_string(round), cfg.size);
        if (auto res = conn.send("PUT", target, body))
            conn.check(res->status == (round < cfg.pairs ? 201 : 204), "PUT", target, *res);
        if (auto res = conn.send("GET", target)) {
            bool ok = res->status == 200 && res->body == body;
            conn.check(ok, "GET", target, *res,
                       res->status == 200
                           ? "body of " + std::to_string(res->body.size()) + " bytes differs"
                           : "");
        }
        if (auto res = conn.send("PROPFIND", dir, kPropfindBody,
                                 "Depth: 1\r\nContent-Type: application/xml; charset=utf-8\r\n")) {
            // Opening and closing tags both end in "href>", whatever the prefix.
            const std::size_t members =
                static_cast<std::size_t>(std::min<long>(round + 1, cfg.pairs));
            const std::size_t hrefs = count_of(res->body, "href>") / 2;
            bool ok = res->status == 207 && hrefs == members + 1 &&
                      res->body.find("/" + name + "<") != std::string::npos;
            conn.check(ok, "PROPFIND", dir, *res,
                       res->status == 207 ? std::to_string(hrefs) + " hrefs, expected " +
                                                std::to_string(members + 1) + " with " + name
                                          : "");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Config cfg;
    if (argc > 1 && std::string_view(argv[1]) == "--for") {
        cfg.seconds = argc > 2 ? std::atof(argv[2]) : 0;
        if (cfg.seconds <= 0) {
            std::fprintf(stderr, "%s: --for needs a positive number of seconds\n", argv[0]);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 7 || argc > 8) {
        std::fprintf(
            stderr,
            "usage: dav_load HOST PORT PREFIX CLIENTS PAIRS SIZE [AUTHORIZATION]\n"
            "       dav_load --for SECONDS HOST PORT PREFIX CLIENTS FILES SIZE [AUTHORIZATION]\n");
        return 2;
    }
    cfg.host = argv[1];
    cfg.port = std::atoi(argv[2]);
    cfg.prefix = argv[3];
    cfg.clients = std::atoi(argv[4]);
    cfg.pairs = std::atoi(argv[5]);
    cfg.size = std::strtoull(argv[6], nullptr, 10);
    if (argc == 8) cfg.authorization = argv[7];
    if (cfg.port <= 0 || cfg.clients <= 0 || cfg.pairs <= 0 || cfg.prefix.empty() ||
        cfg.prefix.back() != '/') {
        std::fprintf(stderr, "dav_load: bad arguments\n");
        return 2;
    }

    std::vector<ClientResult> results(static_cast<std::size_t>(cfg.clients));
    std::latch start(cfg.clients + 1);
    std::vector<std::thread> threads;
    threads.reserve(results.size());
    for (int c = 0; c < cfg.clients; ++c)
        threads.emplace_back(cfg.seconds > 0 ? run_rounds : run_pairs, std::cref(cfg), c,
                             std::ref(start), std::ref(results[c]));
    start.arrive_and_wait();
    auto t0 = Clock::now();
    for (auto& t : threads) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    long requests = 0, errors = 0, put = 0, get = 0, propfind = 0, mkcol = 0;
    double connect_max_ms = 0;
    std::vector<double> all, done, puts, gets;
    for (auto& r : results) {
        done.push_back(r.done_ms);
        requests += r.requests;
        errors += r.errors;
        put += r.put;
        get += r.get;
        propfind += r.propfind;
        mkcol += r.mkcol;
        connect_max_ms = std::max(connect_max_ms, r.connect_max_ms);
        all.insert(all.end(), r.latencies_ms.begin(), r.latencies_ms.end());
        puts.insert(puts.end(), r.put_ms.begin(), r.put_ms.end());
        gets.insert(gets.end(), r.get_ms.begin(), r.get_ms.end());
    }
    std::sort(done.begin(), done.end());
    for (auto* v : {&all, &puts, &gets}) std::sort(v->begin(), v->end());
    auto pct_of = [](const std::vector<double>& v, double p) {
        if (v.empty()) return 0.0;
        return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
    };
    auto pct = [&](double p) { return pct_of(all, p); };
    std::printf(
        "requests=%ld errors=%ld seconds=%.3f req_per_s=%.0f p50_ms=%.2f p90_ms=%.2f p99_ms=%.2f "
        "max_ms=%.2f put_p50_ms=%.2f put_p99_ms=%.2f get_p50_ms=%.2f get_p99_ms=%.2f "
        "connect_max_ms=%.2f put=%ld get=%ld propfind=%ld mkcol=%ld client_done_min_ms=%.1f "
        "client_done_median_ms=%.1f client_done_max_ms=%.1f\n",
        requests, errors, seconds, requests / seconds, pct(0.50), pct(0.90), pct(0.99),
        all.empty() ? 0.0 : all.back(), pct_of(puts, 0.50), pct_of(puts, 0.99), pct_of(gets, 0.50),
        pct_of(gets, 0.99), connect_max_ms, put, get, propfind, mkcol, done.front(),
        done[done.size() / 2], done.back());
    for (auto& e : g_error_samples) std::fprintf(stderr, "error: %s\n", e.c_str());
    return errors == 0 ? 0 : 1;
}
