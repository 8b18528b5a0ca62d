// The exact bytes of representative answers, as a client reads them off the
// socket: status line, every field in order and spelling, framing and body.
// The parts that change from run to run (the date, the file's entity tag)
// are replaced by placeholders; everything else must stay as it is, whichever
// way the connection sends the answer (one write, the head then sendfile, on
// the connection thread or the pool).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "content/root_fs.hpp"
#include "support/basic_credentials.hpp"
#include "support/page_cache.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

constexpr const char* kPassword = "answer-bytes";
// The files' modification time: Tue, 14 Nov 2023 22:13:20 GMT.
constexpr std::time_t kMtime = 1'700'000'000;
// Larger than what a GET reads when it opens the file: sent from the descriptor.
constexpr std::size_t kLargeSize = 300 * 1024;

// Every byte the server sends until it closes the connection.
std::string read_until_close(Client& client) {
    std::string out;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(client.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{client.fd(), POLLIN, 0};
            if (::poll(&p, 1, 10'000) != 1) return out;
            continue;
        }
        if (n <= 0) return out;
        out.append(buf, std::size_t(n));
    }
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Every date field's value becomes DATE.
std::string without_date(std::string raw) {
    for (std::size_t at = raw.find("\r\ndate: "); at != std::string::npos;
         at = raw.find("\r\ndate: ", at + 2)) {
        const std::size_t from = at + 8;
        raw.replace(from, raw.find("\r\n", from) - from, "DATE");
    }
    return raw;
}

struct Exchange {
    const char* name;
    std::string request;
    std::string head;  // the expected head, placeholders and all
    std::string body;  // the expected body
};

class AnswerBytesTest : public FileApiFixture {
protected:
    void SetUp() override {
        FileApiAccess access;
        access.guest = false;
        access.password = kPassword;
        start(access);
        write_file(root() / "note.txt", std::string(2048, 'n'));
        write_file(root() / "large.bin", random_bytes(kLargeSize, 28));
        for (const char* name : {"note.txt", "large.bin"}) {
            const timespec times[2] = {{kMtime + 60, 0}, {kMtime, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (root() / name).c_str(), times, 0), 0);
        }
    }

    void TearDown() override { content::force_cache_misses(false); }

    std::string auth() const {
        return "Authorization: " + basic_credentials("admin", kPassword) + "\r\n";
    }

    // The raw answer with the run's own values replaced: the date by DATE,
    // each file's entity tag by NOTE-TAG or LARGE-TAG.
    std::string exchange(const std::string& request) {
        Client client = connect();
        client.send(request);
        std::string raw = without_date(read_until_close(client));
        replace_all(raw, entity_tag_of(root() / "note.txt"), "NOTE-TAG");
        replace_all(raw, entity_tag_of(root() / "large.bin"), "LARGE-TAG");
        return raw;
    }

    std::vector<Exchange> exchanges() const {
        const std::string host = "Host: " + this->host() + "\r\n";
        const std::string close = "Connection: close\r\n";
        const std::string note(2048, 'n');
        const std::string large = random_bytes(kLargeSize, 28);
        const std::string note_tag = entity_tag_of(root() / "note.txt");
        const std::string validators =
            "last-modified: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
            "etag: \"NOTE-TAG\"\r\n";
        const std::string large_validators =
            "last-modified: Tue, 14 Nov 2023 22:13:20 GMT\r\n"
            "etag: \"LARGE-TAG\"\r\n";
        const std::string cors =
            "vary: origin, access-control-request-method, access-control-request-headers\r\n"
            "access-control-allow-origin: *\r\n"
            "x-frame-options: ALLOWALL\r\n";
        const std::string sandboxed = cors +
                                      "content-security-policy: frame-ancestors *; sandbox\r\n"
                                      "x-content-type-options: nosniff\r\n"
                                      "access-control-allow-credentials: true\r\n";
        const std::string plain = cors +
                                  "content-security-policy: frame-ancestors *\r\n"
                                  "access-control-allow-credentials: true\r\n";
        const std::string ends = "date: DATE\r\n";
        const std::string closes = "connection: close\r\n\r\n";
        const std::string note_get = "GET /dav/note.txt HTTP/1.1\r\n" + host + auth();
        const std::string large_get = "GET /dav/large.bin HTTP/1.1\r\n" + host + auth();
        const std::string note_200 = "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n" +
                                     validators + "accept-ranges: bytes\r\n" + sandboxed + ends +
                                     "content-length: 2048\r\n";
        const std::string large_200 =
            "HTTP/1.1 200 OK\r\ncontent-type: application/octet-stream\r\n" + large_validators +
            "accept-ranges: bytes\r\n" + sandboxed + ends + "content-length: 307200\r\n";
        return {
            {"GET of a small file", note_get + close + "\r\n", note_200 + closes, note},
            {"GET of a large file", large_get + close + "\r\n", large_200 + closes, large},
            {"HEAD", "HEAD /dav/large.bin HTTP/1.1\r\n" + host + auth() + close + "\r\n",
             large_200 + closes, ""},
            {"304", note_get + "If-None-Match: \"" + note_tag + "\"\r\n" + close + "\r\n",
             "HTTP/1.1 304 Not Modified\r\n" + validators + sandboxed + ends + closes, ""},
            {"one range", large_get + "Range: bytes=100-199\r\n" + close + "\r\n",
             "HTTP/1.1 206 Partial Content\r\ncontent-type: application/octet-stream\r\n"
             "content-range: bytes 100-199/307200\r\n" +
                 large_validators + "accept-ranges: bytes\r\n" + sandboxed + ends +
                 "content-length: 100\r\n" + closes,
             large.substr(100, 100)},
            {"not found", "GET /dav/none.txt HTTP/1.1\r\n" + host + auth() + close + "\r\n",
             "HTTP/1.1 404 Not Found\r\n" + plain + ends + "content-length: 0\r\n" + closes, ""},
            {"no credentials", "GET /dav/note.txt HTTP/1.1\r\n" + host + close + "\r\n",
             "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"WebDAV\", "
             "charset=\"UTF-8\"\r\n" +
                 plain + ends + "content-length: 12\r\n" + closes,
             "Unauthorized"},
            {"HTTP/1.0", "GET /dav/note.txt HTTP/1.0\r\n" + host + auth() + "\r\n",
             "HTTP/1.0" + note_200.substr(8) + "\r\n", note},
            {"file endpoint",
             "GET /api/file?path=note.txt HTTP/1.1\r\n" + host + auth() + close + "\r\n",
             "HTTP/1.1 200 OK\r\ncontent-type: text/plain; charset=utf-8\r\n"
             "etag: \"NOTE-TAG\"\r\ncache-control: no-store\r\n" +
                 sandboxed + ends + "content-length: 2048\r\n" + closes,
             note},
            // One connection, one request after the other, as WebDAV clients
            // that copy many files work.
            {"two on one connection", note_get + "\r\n" + large_get + close + "\r\n",
             note_200 + "\r\n" + note + large_200 + closes, large},
        };
    }

    void expect_exchanges() {
        for (const Exchange& e : exchanges()) {
            SCOPED_TRACE(e.name);
            const std::string raw = exchange(e.request);
            const std::size_t end = raw.rfind("\r\n\r\n", raw.size() - e.body.size());
            ASSERT_NE(end, std::string::npos);
            EXPECT_EQ(raw.substr(0, end + 4), e.head);
            EXPECT_TRUE(raw.substr(end + 4) == e.body)
                << "body of " << raw.size() - end - 4 << " bytes, " << e.body.size() << " expected";
        }
    }
};

TEST_F(AnswerBytesTest, FromTheCaches) {
    expect_exchanges();
}

// Everything opened and read on the pool, the large file read from the disk.
TEST_F(AnswerBytesTest, OnThePoolAndFromTheDisk) {
    content::force_cache_misses(true);
    ASSERT_TRUE(evict_pages(root() / "large.bin"));
    expect_exchanges();
}

}  // namespace
}  // namespace orvi::test
