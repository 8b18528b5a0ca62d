// Clients that go away in the middle of a request, a response or an upload:
// the server releases what the exchange held, keeps the old file, leaves no
// temporary file behind and goes on serving.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>

#include "faults/fault_server.hpp"
#include "faults/process_view.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kOldText = "the old contents\n";
constexpr std::uint64_t kLargeFileSize = 64 * 1024 * 1024;  // far more than socket buffers hold

// The first `n` bytes the server sends (the socket does not block, so
// waits go through poll, bounded).
std::string first_bytes(Client& client, std::size_t n) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p{client.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char chunk[4096];
        const ssize_t got_now =
            ::recv(client.fd(), chunk, std::min(n - got.size(), sizeof chunk), 0);
        if (got_now <= 0) break;
        got.append(chunk, std::size_t(got_now));
    }
    return got;
}

class VanishingClients : public ::testing::Test {
protected:
    // `launcher` decides how uploads are stored (see without_fd_links).
    void start(std::vector<std::string> launcher = {}) {
        write_bytes(content_.path() / "doc.txt", std::string(kOldText));
        // Sparse: large without costing the disk anything.
        const fs::path large = content_.path() / "large.bin";
        write_bytes(large, "");
        fs::resize_file(large, kLargeFileSize);
        ASSERT_TRUE(server_.start(guest_over(content_.path(), true), std::move(launcher)));
        // Every kind of exchange once, so lazily made resources count in the baseline.
        ASSERT_EQ(request("PUT", "/dav/warm.txt", {}, "warm").status, 201);
        ASSERT_EQ(request("POST", "/api/file?path=warm.txt", {}, "warm").status, 200);
        ASSERT_EQ(request("GET", "/dav/doc.txt").status, 200);
        fs::remove(content_.path() / "warm.txt");
        baseline_ = settled_descriptors(server_.pid());
    }

    // The server is back where it started: no descriptor held for a gone
    // client, the content directory as it was, and requests answered.
    void expect_recovered() {
        EXPECT_TRUE(eventually([&] { return open_descriptors(server_.pid()) <= baseline_; }))
            << open_descriptors(server_.pid()) << " descriptors open, " << baseline_ << " before:\n"
            << describe_descriptors(server_.pid());
        EXPECT_EQ(names_in(content_.path()), names_);
        EXPECT_EQ(file_bytes(content_.path() / "doc.txt"), kOldText);
        ASSERT_TRUE(server_.process->running());
        RawResponse res = request("GET", "/dav/doc.txt");
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, kOldText);
    }

    TempDir content_{"orvi-content"};
    FaultServer server_;
    std::size_t baseline_ = 0;
    std::set<std::string> names_{"doc.txt", "large.bin"};  // in the content directory
};

TEST_F(VanishingClients, MidRequestHeaders) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string parts[] = {
        "G",
        "GET /dav/doc.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n",
        "PUT /dav/doc.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le",
        "POST /api/file?path=doc.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n",
    };
    for (Vanish how : {Vanish::close, Vanish::reset}) {
        for (const auto& part : parts) {
            SCOPED_TRACE(std::string(to_string(how)) + " after " + part);
            Client client = Client::connect(kHost, kPort);
            client.send(part);
            ASSERT_TRUE(eventually([&] { return server_.holds(client); }));
            vanish(client, how);
            expect_recovered();
        }
    }
}

TEST_F(VanishingClients, MidResponse) {
    // A listing far larger than the socket buffers, streamed as it is read.
    fs::create_directory(content_.path() / "many");
    for (int i = 0; i < 10000; ++i)
        write_bytes(
            content_.path() / "many" / ("entry-" + std::string(80, 'x') + std::to_string(i)), "");
    names_.insert("many");
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* name;
        std::string request;
        std::string_view status_line;
    };
    const Case cases[] = {
        {"file", make_request("GET", "/dav/large.bin"), "HTTP/1.1 200"},
        {"file_range", make_request("GET", "/dav/large.bin", {{"Range", "bytes=1000-"}}),
         "HTTP/1.1 206"},
        {"file_ranges_multipart",
         make_request("GET", "/dav/large.bin", {{"Range", "bytes=0-20000000,30000000-"}}),
         "HTTP/1.1 206"},
        {"listing", make_request("PROPFIND", "/dav/many/", {{"Depth", "1"}}), "HTTP/1.1 207"},
    };
    for (Vanish how : {Vanish::close, Vanish::reset}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + to_string(how));
            Client client = Client::connect(kHost, kPort);
            client.send(c.request);
            // A little of the response, then gone with the rest still coming.
            EXPECT_EQ(first_bytes(client, 4096).substr(0, 12), c.status_line);
            ASSERT_TRUE(server_.holds(client));
            vanish(client, how);
            expect_recovered();
        }
    }
}

TEST_F(VanishingClients, MidResponseOfPipelinedRequests) {
    ASSERT_NO_FATAL_FAILURE(start());
    // The server is still sending the first answer when the client leaves;
    // the requests behind it are never answered.
    Client client = Client::connect(kHost, kPort);
    client.send(make_request("GET", "/dav/large.bin") + make_request("GET", "/dav/doc.txt") +
                make_request("PUT", "/dav/doc.txt", {}, "new"));
    EXPECT_EQ(first_bytes(client, 4096).size(), 4096u);
    ASSERT_TRUE(server_.holds(client));
    vanish(client, Vanish::reset);
    expect_recovered();
}

// --- uploads ---

struct UploadCase {
    const char* name;
    std::string_view method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> fields;  // the framing
    std::string body_start;                                   // sent before the client vanishes
};

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields announcing(std::size_t n) {
    return {{"Content-Length", std::to_string(n)}};
}

const Fields kChunked{{"Transfer-Encoding", "chunked"}};

const UploadCase kUploads[] = {
    // Read whole before the disk is touched.
    {"dav_small_body", "PUT", "/dav/doc.txt", announcing(1000), std::string(100, 'n')},
    {"dav_small_body_new_file", "PUT", "/dav/new.txt", announcing(1000), std::string(999, 'n')},
    // Streamed into a file of its own while it arrives.
    {"dav_large_body", "PUT", "/dav/doc.txt", announcing(8 << 20), std::string(3 << 20, 'n')},
    {"dav_large_body_new_file", "PUT", "/dav/new.txt", announcing(8 << 20),
     std::string(1 << 20, 'n')},
    {"dav_large_body_nothing_sent", "PUT", "/dav/doc.txt", announcing(8 << 20), ""},
    {"dav_waiting_for_continue",
     "PUT",
     "/dav/doc.txt",
     {{"Content-Length", "8000000"}, {"Expect", "100-continue"}},
     ""},
    {"dav_chunked_mid_chunk", "PUT", "/dav/doc.txt", kChunked,
     "100000\r\n" + std::string(0x80000, 'n')},
    {"dav_chunked_between_chunks", "PUT", "/dav/doc.txt", kChunked,
     "200000\r\n" + std::string(0x200000, 'n') + "\r\n"},
    {"api_small_body", "POST", "/api/file?path=doc.txt", announcing(1000), std::string(100, 'n')},
    {"api_large_body", "POST", "/api/file?path=doc.txt", announcing(6 << 20),
     std::string(3 << 20, 'n')},
    {"api_chunked", "POST", "/api/file?path=doc.txt", kChunked,
     "10000\r\n" + std::string(0x10000, 'n') + "\r\n"},
    {"api_new_file_in_new_directory", "POST", "/api/file?path=sub/new.txt", announcing(4 << 20),
     std::string(1 << 20, 'n')},
};

// Starts the upload and vanishes after the start of the body, once the
// server has the connection (so the checks after it wait for its handling).
void upload_and_vanish(const FaultServer& server, const UploadCase& c, Vanish how) {
    Client client = Client::connect(kHost, kPort);
    client.send(make_request(c.method, c.target, c.fields));
    client.send(c.body_start);
    ASSERT_TRUE(eventually([&] { return server.holds(client); }));
    vanish(client, how);
}

TEST_F(VanishingClients, MidUploadIntoUnnamedFiles) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (Vanish how : {Vanish::close, Vanish::reset}) {
        for (const auto& c : kUploads) {
            SCOPED_TRACE(std::string(c.name) + ", " + to_string(how));
            ASSERT_NO_FATAL_FAILURE(upload_and_vanish(server_, c, how));
            expect_recovered();
        }
    }
}

// Without /proc/self/fd an upload cannot name an unnamed file, so it goes
// into a hidden file beside the target: that one must go when the client does.
TEST_F(VanishingClients, MidUploadIntoHiddenFiles) {
    ASSERT_NO_FATAL_FAILURE(start(without_fd_links()));
    // The hidden file exists while an upload is under way, so the cases
    // below really take that path.
    Client slow = Client::connect(kHost, kPort);
    slow.send(make_request("PUT", "/dav/doc.txt", {{"Content-Length", "10000000"}}));
    slow.send(std::string(1 << 20, 's'));
    EXPECT_TRUE(eventually([&] {
        for (const auto& name : names_in(content_.path()))
            if (name.starts_with(".doc.txt.upload-")) return true;
        return false;
    })) << "no hidden upload file seen";
    vanish(slow, Vanish::close);
    expect_recovered();

    for (Vanish how : {Vanish::close, Vanish::reset}) {
        for (const auto& c : kUploads) {
            SCOPED_TRACE(std::string(c.name) + ", " + to_string(how));
            ASSERT_NO_FATAL_FAILURE(upload_and_vanish(server_, c, how));
            expect_recovered();
        }
    }
}

}  // namespace
}  // namespace orvi::test
