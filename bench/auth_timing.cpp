// How long a wrong WebDAV password takes to refuse, by its shape: one byte
// shorter than the real one, as long, one byte longer, and of the real
// length either sharing all but the last byte or wrong from the first. If
// the check leaked where or whether the lengths differ, these medians would
// differ by more than their noise.
//
//   auth_timing direct USER PASSWORD ROUNDS
//       credentials_match itself, compiled in (nanoseconds per call)
//   auth_timing wire HOST PORT USER PASSWORD ROUNDS
//       GET of a missing file under /dav/ on one keep-alive connection to
//       the server: 401 for the wrong ones, 404 for the right one
//       (microseconds per round trip)
//
// Candidates take turns within each round, so drift in machine load reaches
// all of them alike; each round gives one sample per candidate, and the
// median over rounds is printed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/basic_auth.hpp"
#include "support/basic_credentials.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using orvi::test::basic_credentials;

struct Candidate {
    std::string label;
    std::string password;
    std::vector<double> samples;
};

// A byte the password does not hold at that position.
char other_than(char c) {
    return c == 'Z' ? 'Y' : 'Z';
}

std::vector<Candidate> candidates(const std::string& p) {
    const std::size_t L = p.size();
    std::string last_wrong = p, first_wrong = p;
    last_wrong[L - 1] = other_than(p[L - 1]);
    first_wrong[0] = other_than(p[0]);
    return {
        {"L-1 (prefix)", p.substr(0, L - 1), {}},
        {"L, last byte wrong", last_wrong, {}},
        {"L, first byte wrong", first_wrong, {}},
        {"L+1 (password + 1)", p + "Z", {}},
        {"correct", p, {}},
    };
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void report(const std::vector<Candidate>& cs, const char* unit) {
    for (const Candidate& c : cs) {
        std::vector<double> s = c.samples;
        std::sort(s.begin(), s.end());
        std::printf("%-22s len %3zu  median %9.3f %s  p10 %9.3f  p90 %9.3f\n", c.label.c_str(),
                    c.password.size(), median(c.samples), unit, s[s.size() / 10],
                    s[s.size() * 9 / 10]);
    }
}

// Per call, in nanoseconds, over batches of calls.
int direct(const std::string& user, const std::string& password, int rounds) {
    constexpr int kBatch = 2000;
    std::vector<Candidate> cs = candidates(password);
    std::vector<std::string> headers;
    for (const Candidate& c : cs) headers.push_back(basic_credentials(user, c.password));
    const std::optional<std::string> pass = password;
    volatile bool sink = false;
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < cs.size(); ++i) {
            const auto t0 = Clock::now();
            for (int k = 0; k < kBatch; ++k)
                sink = orvi::app::credentials_match(&headers[i], user, pass);
            const std::chrono::duration<double, std::nano> dt = Clock::now() - t0;
            cs[i].samples.push_back(dt.count() / kBatch);
        }
    }
    (void)sink;
    report(cs, "ns");
    return 0;
}

int connect_to(const char* host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    ::inet_pton(AF_INET, host, &a.sin_addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends one request and reads its whole answer (a head with Content-Length);
// returns the status.
int round_trip(int fd, const std::string& request, std::string& buffer) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        std::perror("send");
        std::exit(1);
    }
    char chunk[8192];
    for (;;) {
        const auto end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = buffer.substr(0, end + 2);
            for (char& ch : head) ch = char(std::tolower(static_cast<unsigned char>(ch)));
            const auto cl = head.find("\r\ncontent-length:");
            const std::size_t length =
                cl != std::string::npos ? std::strtoul(head.c_str() + cl + 17, nullptr, 10) : 0;
            if (buffer.size() >= end + 4 + length) {
                const int status = std::atoi(buffer.c_str() + 9);
                buffer.erase(0, end + 4 + length);
                return status;
            }
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            std::fprintf(stderr, "connection closed\n");
            std::exit(1);
        }
        buffer.append(chunk, std::size_t(n));
    }
}

int wire(const char* host, int port, const std::string& user, const std::string& password,
         int rounds) {
    std::vector<Candidate> cs = candidates(password);
    std::vector<std::string> requests;
    for (const Candidate& c : cs)
        requests.push_back("GET /dav/missing HTTP/1.1\r\nHost: " + std::string(host) +
                           "\r\nAuthorization: " + basic_credentials(user, c.password) +
                           "\r\n\r\n");
    const int fd = connect_to(host, port);
    std::string buffer;
    // Warm-up: the first requests pay for page faults and cold caches.
    for (int r = 0; r < 200; ++r)
        for (const std::string& req : requests) round_trip(fd, req, buffer);
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < cs.size(); ++i) {
            const auto t0 = Clock::now();
            const int status = round_trip(fd, requests[i], buffer);
            const std::chrono::duration<double, std::micro> dt = Clock::now() - t0;
            const bool right = cs[i].password == password;
            if ((status == 401) == right) {
                std::fprintf(stderr, "%s: unexpected status %d\n", cs[i].label.c_str(), status);
                return 1;
            }
            cs[i].samples.push_back(dt.count());
        }
    }
    ::close(fd);
    report(cs, "us");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "direct" && argc == 5) return direct(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "wire" && argc == 7)
        return wire(argv[2], std::atoi(argv[3]), argv[4], argv[5], std::atoi(argv[6]));
    std::fprintf(stderr,
                 "usage: %s direct USER PASSWORD ROUNDS\n"
                 "       %s wire HOST PORT USER PASSWORD ROUNDS\n",
                 argv[0], argv[0]);
    return 2;
}
