// GET /api/events: what each change beneath the root, from any program,
// gives on the stream; many listeners; the bounds (listeners, watches).
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// One block of the stream. The type stays empty when the block has no event line, and data stays
// null when it has no data line.
struct Event {
    std::string type;  // "ready", "change", "resync"
    nlohmann::json data;
};

// One listener: the response head, then events as they come, read from the
// chunked stream. Every wait is bounded (a silent stream fails the test).
class EventStream {
public:
    // Returns once the whole response head is in. A read may bring the first chunks along with the
    // head, so only the head and its blank line are cut from raw_ and the rest is left for
    // decode().
    EventStream(std::uint16_t port, std::string_view host)
        : client_(Client::connect("127.0.0.1", port)) {
        client_.send("GET /api/events HTTP/1.1\r\nHost: " + std::string(host) + "\r\n\r\n");
        while (raw_.find("\r\n\r\n") == std::string::npos) fill();
        const auto end = raw_.find("\r\n\r\n");
        head_ = raw_.substr(0, end);
        raw_.erase(0, end + 4);
    }

    const std::string& head() const { return head_; }

    // Gives the next named event, taking a block that is already decoded before reading more.
    // Throws, through fill(), when the stream falls silent or ends.
    Event next() {
        for (;;) {
            if (auto end = text_.find("\n\n"); end != std::string::npos) {
                const std::string block = text_.substr(0, end);
                text_.erase(0, end + 2);
                Event e;
                std::size_t at = 0;
                while (at < block.size()) {
                    auto nl = block.find('\n', at);
                    // The blank line was cut off with the block, so its last line has no newline
                    // and runs to the block's end.
                    if (nl == std::string::npos) nl = block.size();
                    const std::string line = block.substr(at, nl - at);
                    at = nl + 1;
                    if (line.starts_with("event: ")) e.type = line.substr(7);
                    // Each data line is parsed by itself, so an event's JSON must stand on a
                    // single line.
                    if (line.starts_with("data: ")) e.data = nlohmann::json::parse(line.substr(6));
                }
                if (!e.type.empty()) return e;
                continue;  // retry: or a comment
            }
            // No complete block is left in text_. One chunk more is added and the search repeated,
            // so an event may span several chunks or share one with others.
            decode();
        }
    }

    // The next change event of `path` whose kind is `kind`, skipping others.
    Event until(std::string_view kind, std::string_view path) {
        for (;;) {
            Event e = next();
            // Kept before the test, so that seen() also holds the events passed over. Those taken
            // by next() directly, such as the "ready" in listen(), are not in it.
            seen_.push_back(e);
            // The type is tested first, so kind and path are looked up only in change events.
            if (e.type == "change" && e.data["kind"] == kind && e.data["path"] == path) return e;
        }
    }
    const std::vector<Event>& seen() const { return seen_; }

private:
    void fill() {
        pollfd p{client_.fd(), POLLIN, 0};
        // Zero is the timeout and a negative value an error; both throw. The ten seconds run anew
        // for each read, not for a whole until().
        if (::poll(&p, 1, 10'000) <= 0) throw std::runtime_error("no event within 10 s");
        char buf[4096];
        const ssize_t n = ::recv(client_.fd(), buf, sizeof buf, 0);
        // Zero means the server closed the connection. Nothing more can come, so waiting on would
        // be pointless.
        if (n <= 0) throw std::runtime_error("the stream ended");
        raw_.append(buf, static_cast<std::size_t>(n));
    }
    // Moves whole chunks from raw_ to text_.
    void decode() {
        // Moves one chunk per call, reading until it is complete. For "5\r\nhello\r\n" nl is 1 and
        // size 5, so 1 + 2 + 5 + 2 = 10 bytes must be there before any are taken. The final chunk
        // of size 0 adds no text, and the next read then reports the end.
        for (;;) {
            const auto nl = raw_.find("\r\n");
            if (nl != std::string::npos) {
                // Chunk sizes are written in hexadecimal: "1a" is 26 bytes.
                const std::size_t size = std::stoul(raw_.substr(0, nl), nullptr, 16);
                if (raw_.size() >= nl + 2 + size + 2) {
                    text_ += raw_.substr(nl + 2, size);
                    raw_.erase(0, nl + 2 + size + 2);
                    return;
                }
            }
            fill();
        }
    }

    Client client_;
    // raw_ holds bytes still in chunked form, text_ the decoded text not yet split into events.
    std::string head_, raw_, text_;
    std::vector<Event> seen_;
};

class FileEvents : public FileApiFixture {
protected:
    FileEvents() : FileApiFixture("orvi-events") {}
    // The files are laid out before the base class's SetUp runs, so they are the starting state
    // and not changes a test has to expect.
    void SetUp() override {
        write_file(root() / "README.md", "# Read me\n");
        fs::create_directories(root() / "notes/deep");
        write_file(root() / "notes/deep/old.md", "old\n");
        FileApiFixture::SetUp();
    }
    // Takes the "ready" event off the stream, so a test makes its first change only after the
    // stream has announced itself.
    EventStream listen() {
        EventStream s(port(), host());
        EXPECT_EQ(s.next().type, "ready");
        return s;
    }
};

TEST_F(FileEvents, TheStreamIsServerSentEventsBehindTheFileEndpointsChecks) {
    // Opened directly and not by listen(), since the head is checked before the first event is
    // taken.
    EventStream s(port(), host());
    EXPECT_TRUE(s.head().starts_with("HTTP/1.1 200")) << s.head();
    EXPECT_NE(s.head().find("content-type: text/event-stream"), std::string::npos) << s.head();
    EXPECT_NE(s.head().find("cache-control: no-store"), std::string::npos) << s.head();
    EXPECT_EQ(s.next().type, "ready");
    // From another site's page, as every file endpoint refuses it.
    EXPECT_EQ(send("GET", "/api/events", {{"Origin", "http://evil.test"}}).status, 403);
    EXPECT_EQ(send("POST", "/api/events").status, 405);
}

// The cases share one tree and one stream and build on each other: new.md is written, renamed,
// then removed, and notes becomes papers for the later saves. Reordering or dropping one breaks
// those after it.
TEST_F(FileEvents, EachChangeGivesItsEvent) {
    EventStream s = listen();
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* kind;
        const char* path;
        const char* from;  // moved only
    };
    const Case cases[] = {
        {"a file written", [&] { write_file(root() / "README.md", "new\n"); }, "changed",
         "README.md", nullptr},
        {"a new file", [&] { write_file(root() / "new.md", "x"); }, "changed", "new.md", nullptr},
        {"a new folder", [&] { fs::create_directory(root() / "made"); }, "created", "made",
         nullptr},
        {"a file in the new folder", [&] { write_file(root() / "made/in.md", "x"); }, "changed",
         "made/in.md", nullptr},
        {"a file renamed", [&] { fs::rename(root() / "new.md", root() / "renamed.md"); }, "moved",
         "renamed.md", "new.md"},
        {"rename(2) over a file",
         [&] {
             // Writing next.tmp gives events of its own, which until() skips; the rename must then
             // come as one move that names both ends.
             write_file(root() / "next.tmp", "replaced\n");
             fs::rename(root() / "next.tmp", root() / "README.md");
         },
         "moved", "README.md", "next.tmp"},
        {"a folder renamed", [&] { fs::rename(root() / "notes", root() / "papers"); }, "moved",
         "papers", "notes"},
        {"a file beneath the renamed folder",
         [&] { write_file(root() / "papers/deep/old.md", "y"); }, "changed", "papers/deep/old.md",
         nullptr},
        {"a file removed", [&] { fs::remove(root() / "renamed.md"); }, "deleted", "renamed.md",
         nullptr},
        {"a folder moved out of the root",
         [&] {
             // The new place is beside the root, where the stream does not look, so the move shows
             // only as a deletion.
             fs::rename(root() / "made",
                        root().parent_path() / (root().filename().string() + "-out"));
         },
         "deleted", "made", nullptr},
        {"the server's own save",
         [&] {
             EXPECT_EQ(send("POST", "/api/file?path=papers%2Fsaved.md",
                            {{"Content-Type", "text/plain"}}, "s")
                           .status,
                       201);
         },
         "created", "papers/saved.md", nullptr},
        {"a WebDAV PUT over a file",
         [&] { EXPECT_EQ(send("PUT", "/dav/papers/saved.md", {}, "put").status, 204); }, "changed",
         "papers/saved.md", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        try {
            // Matches the first event of this kind and path, so a case may give further events
            // before or after it.
            const Event e = s.until(c.kind, c.path);
            if (c.from) {
                EXPECT_EQ(e.data["from"], c.from);
            }
        } catch (const std::exception& x) {
            std::string seen;
            for (const Event& e : s.seen()) seen += e.type + " " + e.data.dump() + "\n";
            FAIL() << c.name << ": " << x.what() << "; the events so far:\n" << seen;
        }
    }
    // The folder moved out lies beside the root, not in it, and is removed here.
    fs::remove_all(root().parent_path() / (root().filename().string() + "-out"));
    // The hidden names uploads are written under never show.
    for (const Event& e : s.seen()) {
        if (e.type != "change") continue;
        EXPECT_EQ(e.data["path"].get<std::string>().find(".upload-"), std::string::npos) << e.data;
    }
}

TEST_F(FileEvents, EveryListenerHearsAChange) {
    // All eight are listening before the one write. They are then read in turn, each event waiting
    // in its own connection until its stream is reached.
    std::vector<EventStream> streams;
    for (int i = 0; i < 8; ++i) streams.push_back(listen());
    write_file(root() / "README.md", "for all\n");
    for (EventStream& s : streams) s.until("changed", "README.md");
}

class BoundedFileEvents : public FileEvents {
protected:
    // Starts the server itself with small bounds, in place of the parent's SetUp, on a tree whose
    // three folders use up the watches exactly.
    void SetUp() override {
        write_file(root() / "README.md", "# Read me\n");
        fs::create_directories(root() / "a/b");
        FileApiAccess access;
        access.feed = {.watches = 3, .queued = 4, .listeners = 2};
        server_ = start_file_api_server(root(), pool_, access);
    }
};

TEST_F(BoundedFileEvents, ListenersBeyondTheLimitAreRefused) {
    // Both streams stay open to the end of the test, so the third request finds the two places
    // taken.
    EventStream first = listen();
    EventStream second = listen();
    EXPECT_EQ(send("GET", "/api/events").status, 503);
}

TEST_F(BoundedFileEvents, AFolderBeyondTheWatchesGivesResync) {
    // Root, a and a/b take the three watches.
    EventStream s = listen();
    // A fourth folder, one more than there are watches.
    fs::create_directory(root() / "a/b/c");
    // Other events may come before the resync and are passed over; if none comes, next() throws.
    for (;;) {
        const Event e = s.next();
        if (e.type == "resync") break;
    }
    // Changes in the watched folders still come.
    write_file(root() / "a/x.md", "x");
    s.until("changed", "a/x.md");
}

}  // namespace
}  // namespace orvi::test
