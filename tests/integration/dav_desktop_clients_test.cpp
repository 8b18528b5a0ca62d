// What desktop WebDAV clients look at before and while they mount a share:
// the DAV field of OPTIONS answers (with --dav-discovery), entity tags sent
// back without quotes as the getetag property carries them, and the Allow
// field of every 405.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "support/server_fixture.hpp"
#include "webdav/service.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// A guest server on `root`, announcing WebDAV or not.
std::unique_ptr<InProcessServer> start(const fs::path& root, http::BlockingPool& pool,
                                       bool discovery) {
    // The state is complete before it is moved into the server, since this function cannot reach
    // it afterwards. The service takes the pool by reference and the server by pointer, so the
    // caller's pool has to live at least as long as the returned server.
    auto state = std::make_shared<app::AppState>();
    state->dav_guest = true;
    // The one setting that differs between the two servers of the fixture, so a difference in
    // their answers comes from it.
    state->dav_discovery = discovery;
    state->dav_handler = std::make_shared<webdav::Service>(root.string(), pool);
    return std::make_unique<InProcessServer>(std::move(state), &pool);
}

// Two servers share one directory tree and differ in discovery alone. A test sends a request to
// either by passing the server to send(), which finds it by its port.
class DavDesktopClients : public ServerFixture {
protected:
    void SetUp() override {
        // One resource of each existing kind: a collection, a file, and a pipe that is neither and
        // so gets a method list of its own.
        fs::create_directories(root() / "d");
        write_file(root() / "f.txt", "F");
        // Fatal, because without the pipe GET /dav/pipe would ask about an unmapped name instead.
        ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
        server_ = start(root(), pool_, true);
        plain_ = start(root(), pool_, false);
    }

    RawResponse send(const InProcessServer& server, std::string_view method,
                     std::string_view target, Headers fields = {}, std::string_view body = {}) {
        return fetch_local(server.port(), method, target, std::move(fields), body);
    }

    // server_ runs with --dav-discovery, plain_ without.
    std::unique_ptr<InProcessServer> plain_;
};

// Puts the same OPTIONS request to both servers. A target needs no file behind it to be announced,
// as /dav/no/such/thing shows, but it must be /dav or lie beneath it: /davx shares the leading
// characters and is not announced.
TEST_F(DavDesktopClients, OptionsUnderDavAnnounceWebDavWithTheOption) {
    struct Case {
        const char* target;
        bool announced;
    };
    const Case cases[] = {
        {"/dav", true},  // what gio asks first
        {"/dav/", true}, {"/dav/f.txt", true}, {"/dav/no/such/thing", true},
        {"/", false},    {"/davx", false},     {"/rpc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const RawResponse with = send(*server_, "OPTIONS", c.target);
        EXPECT_EQ(with.status, 200);
        // Compared as an optional, so a target outside /dav must lack the field altogether; an
        // empty value would fail.
        EXPECT_EQ(with.field("DAV"),
                  c.announced ? std::optional<std::string>("1, 2, sabredav-partialupdate")
                              : std::nullopt);
        EXPECT_EQ(with.field("MS-Author-Via"),
                  c.announced ? std::optional<std::string>("DAV") : std::nullopt);
        // Everything the cross-origin layer sends is still there.
        EXPECT_EQ(with.field("access-control-allow-origin"), "*");
        // Only the presence of this field is checked, not the methods in it.
        EXPECT_TRUE(with.field("access-control-allow-methods"));

        const RawResponse without = send(*plain_, "OPTIONS", c.target);
        EXPECT_EQ(without.status, 200);
        EXPECT_FALSE(without.field("DAV"));
        EXPECT_FALSE(without.field("MS-Author-Via"));
        // The answers differ by the two fields only.
        EXPECT_EQ(with.fields.size(), without.fields.size() + (c.announced ? 2 : 0));
    }
}

// What a desktop editor does on save: If-Match with the getetag value as the
// property gave it, without quotes.
TEST_F(DavDesktopClients, TagsWithoutQuotesAreComparedAsTheQuotedOnes) {
    // Which tags the request carries: the file's own, one that does not match it, or both in a
    // list, the wrong one first.
    enum class Tag { current, stale, stale_then_current };
    struct Case {
        const char* name;
        const char* method;
        const char* field;
        Tag tag;
        int status;
        const char* after;  // f.txt afterwards
    };
    const Case cases[] = {
        {"save_with_current_tag", "PUT", "If-Match", Tag::current, 204, "saved"},
        {"save_with_stale_tag", "PUT", "If-Match", Tag::stale, 412, "F"},
        {"save_with_the_tag_in_a_list", "PUT", "If-Match", Tag::stale_then_current, 204, "saved"},
        {"read_unchanged", "GET", "If-None-Match", Tag::current, 304, "F"},
        {"read_changed", "GET", "If-None-Match", Tag::stale, 200, "F"},
        {"delete_with_stale_tag", "DELETE", "If-Match", Tag::stale, 412, "F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A PUT of an earlier case may have left "saved" here. The tag is read after this write
        // because it has to describe the file as the request will find it.
        write_file(root() / "f.txt", "F");
        const std::string current = entity_tag_of(root() / "f.txt");
        // For stale_then_current the value is "1-2-3, " followed by the real tag, all without
        // quotes. One match in the list is enough, so that PUT gets 204.
        const std::string value = c.tag == Tag::current ? current
                                  : c.tag == Tag::stale ? "1-2-3"
                                                        : "1-2-3, " + current;
        const bool put = std::string_view(c.method) == "PUT";
        const RawResponse r =
            send(*server_, c.method, "/dav/f.txt", {{c.field, value}}, put ? "saved" : "");
        EXPECT_EQ(r.status, c.status);
        // A status alone would not show that a refused request changed nothing: after the 412 for
        // DELETE the file must still be there and read "F".
        EXPECT_EQ(read_file(root() / "f.txt"), c.after);
    }
}

// The list in Allow depends on what the target is, not on the method refused: GET and PUT on a
// collection get the same one.
TEST_F(DavDesktopClients, EveryRefusalWith405NamesWhatTheResourceTakes) {
    // The lists are compared as whole strings, so their order and the missing blanks after the
    // commas count. A file takes the content methods GET, HEAD, PUT and PATCH, which a collection
    // does not.
    constexpr const char* kFile =
        "OPTIONS,GET,HEAD,PUT,PATCH,DELETE,PROPFIND,PROPPATCH,COPY,MOVE,LOCK,UNLOCK";
    constexpr const char* kCollection = "OPTIONS,DELETE,PROPFIND,PROPPATCH,COPY,MOVE,LOCK,UNLOCK";
    // The root lacks DELETE and MOVE, which other collections have.
    constexpr const char* kRoot = "OPTIONS,PROPFIND,PROPPATCH,COPY,LOCK,UNLOCK";
    // For the pipe: as for a collection, but without COPY.
    constexpr const char* kOther = "OPTIONS,DELETE,PROPFIND,PROPPATCH,MOVE,LOCK,UNLOCK";
    constexpr const char* kUnmapped = "OPTIONS,PUT,MKCOL,LOCK,UNLOCK";
    // With nothing at the URL, a trailing slash rules out what would make a file, so PUT and LOCK
    // drop out and MKCOL stays.
    constexpr const char* kUnmappedCollection = "OPTIONS,MKCOL,UNLOCK";
    struct Case {
        const char* method;
        const char* target;
        Headers fields;
        const char* allow;
    };
    // /dav/d is a collection with or without the slash because it exists; for /dav/none the slash
    // alone decides.
    const std::vector<Case> cases = {
        {"GET", "/dav/d/", {}, kCollection},
        {"HEAD", "/dav/", {}, kRoot},  // what a Python client asks first
        {"GET", "/dav/", {}, kRoot},
        {"PUT", "/dav/d", {}, kCollection},
        {"PUT", "/dav/", {}, kRoot},
        {"MKCOL", "/dav/f.txt", {}, kFile},
        {"MKCOL", "/dav/d/", {}, kCollection},
        {"GET", "/dav/pipe", {}, kOther},
        {"PATCH",
         "/dav/d",
         {{"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}},
         kCollection},
        {"REPORT", "/dav/f.txt", {}, kFile},
        {"MKCALENDAR", "/dav/none", {}, kUnmapped},
        {"PUT", "/dav/none/", {}, kUnmappedCollection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const RawResponse r = send(*server_, c.method, c.target, c.fields);
        EXPECT_EQ(r.status, 405);
        // A vector with one element, so a second Allow field in the answer fails too.
        EXPECT_EQ(r.fields_named("allow"), std::vector<std::string>{c.allow});
        EXPECT_EQ(r.body, "");
    }
}

}  // namespace
}  // namespace orvi::test
