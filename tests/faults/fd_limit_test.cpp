// Idle connections that use up the server's open-file limit: the server
// neither exits nor spins while it cannot accept, tells each connection it
// cannot take to retry (503 with Retry-After) at once, answers the
// connections it already has, and serves again soon after the idle ones
// close.
#include <thread>

#include "faults/fault_server.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

using namespace std::chrono_literals;

// Room for what the process opens itself (a sanitizer runtime included)
// and a few dozen connections.
constexpr unsigned kFileLimit = 64;

class OpenFileLimit : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(content_.path() / "doc.txt", "doc");
        ASSERT_TRUE(server_.start(guest_over(content_.path()), with_open_file_limit(kFileLimit)));
        // Embedded files are opened once, on first use, and stay open.
        ASSERT_EQ(request("GET", "/favicon.svg").status, 200);
        baseline_ = settled_descriptors(server_.pid());
        ASSERT_LT(baseline_ + 8, kFileLimit) << "too little room for connections";
    }

    // Opens as many connections as the server can hold.
    void exhaust() {
        for (unsigned i = 0; i < kFileLimit; ++i) idle_.push_back(Client::connect(kHost, kPort));
        ASSERT_TRUE(full()) << open_descriptors(server_.pid()) << " descriptors open";
    }
    bool full() {
        return eventually([&] { return open_descriptors(server_.pid()) >= kFileLimit; });
    }

    TempDir content_{"orvi-content"};
    FaultServer server_;
    std::size_t baseline_ = 0;
    std::vector<Client> idle_;
};

TEST_F(OpenFileLimit, RefusesWhileExhaustedAndRecovers) {
    ASSERT_NO_FATAL_FAILURE(exhaust());

    // Accepting fails now; the server must not retry at once.
    const auto cpu_before = cpu_time(server_.pid());
    std::this_thread::sleep_for(3s);
    const auto cpu_used = cpu_time(server_.pid()) - cpu_before;
    ASSERT_TRUE(server_.process->running()) << server_.process->stderr_text();
    EXPECT_LT(cpu_used.count(), 1.0) << "CPU seconds used in 3 s of waiting";

    // A connection it cannot hold is told so at once, however many come.
    for (int i = 0; i < 3 * int(kFileLimit); ++i) {
        SCOPED_TRACE(i);
        Client probe = Client::connect(kHost, kPort);
        probe.send(make_request("GET", "/dav/doc.txt"));
        RawResponse res = probe.read_response();
        ASSERT_EQ(res.status, 503);
        EXPECT_EQ(res.field("retry-after"), "1");
        EXPECT_TRUE(probe.peer_closed());
    }
    EXPECT_TRUE(full());

    // Once the idle ones are gone, it serves again.
    idle_.clear();
    RawResponse res;
    EXPECT_TRUE(eventually([&] {
        res = request("GET", "/dav/doc.txt");
        return res.status == 200;
    })) << res.status;
    EXPECT_EQ(res.body, "doc");

    EXPECT_EQ(request("GET", "/dav/doc.txt").status, 200);
    EXPECT_TRUE(eventually([&] { return open_descriptors(server_.pid()) <= baseline_ + 1; }))
        << open_descriptors(server_.pid()) << " descriptors open, " << baseline_ << " before:\n"
        << describe_descriptors(server_.pid());
    EXPECT_TRUE(server_.process->running());
}

TEST_F(OpenFileLimit, AcceptedConnectionsAreAnsweredWhenNothingCanBeOpened) {
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer runtime probes memory through a pipe of its own and "
                        "reports a false error when the descriptor table is full";
    ASSERT_NO_FATAL_FAILURE(exhaust());
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {make_request("GET", "/dav/doc.txt"), 503},
        {make_request("PUT", "/dav/doc.txt", {}, "new"), 503},
        {make_request("PROPFIND", "/dav/", {{"Depth", "1"}}), 503},
        {make_request("GET", "/favicon.svg"), 200},  // embedded: nothing to open
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].request.substr(0, cases[i].request.find('\r')));
        ASSERT_TRUE(full());
        idle_[i].send(cases[i].request);
        RawResponse res = idle_[i].read_response();
        EXPECT_EQ(res.status, cases[i].status) << res.body.substr(0, 2000);
        if (res.status != 503) continue;
        EXPECT_EQ(res.field("retry-after"), "1");
        // The failure closes the connection; the descriptor it frees goes to
        // a new connection before the next case runs.
        EXPECT_TRUE(idle_[i].peer_closed());
        ASSERT_TRUE(eventually([&] { return !server_.holds(idle_[i]); }));
        idle_.push_back(Client::connect(kHost, kPort));
    }
    EXPECT_EQ(file_bytes(content_.path() / "doc.txt"), "doc");
    EXPECT_EQ(names_in(content_.path()), std::set<std::string>{"doc.txt"});
    ASSERT_TRUE(server_.process->running()) << server_.process->stderr_text();
}

}  // namespace
}  // namespace orvi::test
