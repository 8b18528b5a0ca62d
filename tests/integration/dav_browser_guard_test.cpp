// Who reaches /dav on a guest server: WebDAV clients, the server's own pages
// and pages on origins named with --allow-origin; not other web sites, not
// names rebound to 127.0.0.1. The file endpoints honour the named origins too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "fileapi/file_api.hpp"
#include "support/basic_credentials.hpp"
#include "support/server_fixture.hpp"
#include "webdav/service.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRefused = "Cross-origin request refused";
const app::WebOrigin kShell{"https", "shell.test", ""};

struct Access {
    bool guest = true;
    std::vector<app::WebOrigin> origins;
    std::vector<http::IpAddress> allow;
};

class DavBrowserGuard : public ServerFixture {
protected:
    DavBrowserGuard() : ServerFixture("orvi-dav-guard") {}
    void SetUp() override { start({}); }

    void start(const Access& setup) {
        server_.reset();
        auto state = std::make_shared<app::AppState>();
        state->dav_guest = setup.guest;
        state->dav_user = "alice";
        state->dav_pass = "secret1";
        state->allowed_origins = setup.origins;
        state->allowed_ips = app::make_allow_set(setup.allow);
        state->dav_handler = std::make_shared<webdav::Service>(root().string(), pool_);
        state->file_api = std::make_shared<fileapi::FileApi>(root().string(), pool_);
        server_ = std::make_unique<InProcessServer>(std::move(state), &pool_);
    }

    // Back to the same two files before every request.
    void seed() {
        fs::remove_all(root() / "moved.md");
        fs::remove_all(root() / "new");
        fs::remove_all(root() / "planted.md");
        write_file(root() / "a.md", "a");
        write_file(root() / "b.md", "b");
    }
    void expect_untouched() {
        EXPECT_EQ(read_file(root() / "a.md"), "a");
        EXPECT_EQ(read_file(root() / "b.md"), "b");
        EXPECT_FALSE(fs::exists(root() / "moved.md"));
        EXPECT_FALSE(fs::exists(root() / "new"));
        EXPECT_FALSE(fs::exists(root() / "planted.md"));
    }

    std::string port() const { return std::to_string(ServerFixture::port()); }

    // One request of each kind a page could use to read or change a file.
    std::vector<std::pair<std::string, RawResponse>> every_method(const Headers& fields) {
        std::vector<std::pair<std::string, RawResponse>> out;
        auto add = [&](std::string_view method, std::string_view target, Headers extra = {},
                       std::string_view body = {}) {
            seed();
            Headers all = fields;
            all.insert(all.end(), extra.begin(), extra.end());
            out.emplace_back(std::string(method), send(method, target, all, body));
        };
        add("GET", "/dav/a.md");
        add("PROPFIND", "/dav/", {{"Depth", "1"}});
        add("PUT", "/dav/a.md", {}, "planted");
        add("PUT", "/dav/planted.md", {}, "planted");
        add("DELETE", "/dav/b.md");
        add("MOVE", "/dav/b.md", {{"Destination", "http://" + host() + "/dav/moved.md"}});
        add("MKCOL", "/dav/new");
        add("POST", "/dav/a.md", {{"Content-Type", "text/plain"}}, "planted");
        return out;
    }
};

struct NamedFields {
    const char* name;
    Headers fields;
};

TEST_F(DavBrowserGuard, ForeignPagesAndReboundNamesAreRefusedBeforeAnything) {
    const std::string p = port();
    const NamedFields cases[] = {
        {"foreign_origin", {{"Origin", "http://evil.com"}}},
        {"null_origin", {{"Origin", "null"}}},
        {"origin_other_port", {{"Origin", "http://127.0.0.1:1"}}},
        {"origin_https", {{"Origin", "https://127.0.0.1:" + p}}},
        {"other_loopback_name_as_origin", {{"Origin", "http://localhost:" + p}}},
        {"cross_site", {{"Sec-Fetch-Site", "cross-site"}}},
        {"same_site", {{"Sec-Fetch-Site", "same-site"}}},
        // A no-cors read from a foreign page carries no Origin, only this.
        {"cross_site_no_cors", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}}},
        {"foreign_host", {{"Host", "evil.com"}}},
        {"rebound_name",
         {{"Host", "rebind.example:" + p},
          {"Origin", "http://rebind.example:" + p},
          {"Sec-Fetch-Site", "same-origin"}}},
        {"rebound_name_plain_get", {{"Host", "rebind.example:" + p}}},
        {"loopback_looking_name", {{"Host", "127.0.0.1.evil.com:" + p}}},
        // Not named with --allow-origin on this server.
        {"unlisted_shell", {{"Origin", "https://shell.test"}, {"Sec-Fetch-Site", "cross-site"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [method, r] : every_method(c.fields)) {
            SCOPED_TRACE(method);
            EXPECT_EQ(r.status, 403);
            EXPECT_EQ(r.body, kRefused);
            EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8");
            expect_untouched();
        }
    }
}

TEST_F(DavBrowserGuard, ClientsAndTheOwnPagesAreServed) {
    const std::string p = port();
    const NamedFields cases[] = {
        {"webdav_client", {{"User-Agent", "rclone/v1.60.1"}}},
        {"own_origin", {{"Origin", "http://" + host()}}},
        {"same_origin", {{"Origin", "http://" + host()}, {"Sec-Fetch-Site", "same-origin"}}},
        {"typed_address", {{"Sec-Fetch-Site", "none"}}},
        {"localhost", {{"Host", "localhost:" + p}, {"Origin", "http://localhost:" + p}}},
        {"ipv6_loopback", {{"Host", "[::1]:" + p}}},
        {"host_without_port", {{"Host", "127.0.0.1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = every_method(c.fields);
        std::vector<std::pair<std::string, int>> statuses;
        for (const auto& [method, r] : got) statuses.emplace_back(method, r.status);
        // POST is no WebDAV method here.
        EXPECT_EQ(statuses, (std::vector<std::pair<std::string, int>>{{"GET", 200},
                                                                      {"PROPFIND", 207},
                                                                      {"PUT", 204},
                                                                      {"PUT", 201},
                                                                      {"DELETE", 204},
                                                                      {"MOVE", 201},
                                                                      {"MKCOL", 201},
                                                                      {"POST", 501}}));
        EXPECT_EQ(got[0].second.body, "a");
    }
}

TEST_F(DavBrowserGuard, HttpOneZeroClientWithoutHostIsServed) {
    seed();
    Client c = Client::connect("127.0.0.1", server_->port());
    c.send("GET /dav/a.md HTTP/1.0\r\n\r\n");
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "a");

    // Without Host only a named origin could match, and none is named.
    Client page = Client::connect("127.0.0.1", server_->port());
    page.send("GET /dav/a.md HTTP/1.0\r\nOrigin: http://" + host() + "\r\n\r\n");
    EXPECT_EQ(page.read_response().status, 403);
}

TEST_F(DavBrowserGuard, AllowListComesFirstAndPreflightStaysWithTheCrossOriginLayer) {
    start({.guest = true, .origins = {}, .allow = {*http::parse_ip_literal("10.0.0.1")}});
    seed();
    RawResponse denied = send("PUT", "/dav/a.md", {{"Origin", "http://evil.com"}}, "planted");
    EXPECT_EQ(denied.status, 403);
    EXPECT_EQ(denied.body, "Access denied");

    start({});
    RawResponse preflight = send("OPTIONS", "/dav/a.md",
                                 {{"Origin", "http://evil.com"},
                                  {"Access-Control-Request-Method", "PUT"},
                                  {"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(preflight.status, 200);
    EXPECT_EQ(preflight.field("access-control-allow-origin"), "*");
    expect_untouched();
}

TEST_F(DavBrowserGuard, NamedOriginReachesDavAndTheFileEndpoints) {
    start({.guest = true, .origins = {kShell, {"http", "127.0.0.1", "9000"}}, .allow = {}});
    const Headers from_shell = {{"Origin", "https://Shell.test"}, {"Sec-Fetch-Site", "cross-site"}};
    const auto got = every_method(from_shell);
    EXPECT_EQ(got[0].second.status, 200);
    EXPECT_EQ(got[0].second.body, "a");
    EXPECT_EQ(got[2].second.status, 204);
    seed();
    EXPECT_EQ(send("GET", "/api/file?path=a.md", from_shell).body, "a");
    EXPECT_EQ(send("POST", "/api/file?path=a.md", from_shell, "from the shell").status, 200);
    EXPECT_EQ(read_file(root() / "a.md"), "from the shell");

    // Only the named origins, and only towards a loopback Host.
    const std::string p = port();
    const NamedFields refused[] = {
        {"other_origin", {{"Origin", "https://evil.test"}, {"Sec-Fetch-Site", "cross-site"}}},
        {"named_host_other_port", {{"Origin", "https://shell.test:8443"}}},
        {"named_host_other_scheme", {{"Origin", "http://shell.test"}}},
        {"named_port_missing", {{"Origin", "http://127.0.0.1"}}},
        {"named_origin_rebound_host",
         {{"Host", "rebind.example:" + p}, {"Origin", "https://shell.test"}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        for (const auto& [method, r] : every_method(c.fields)) {
            SCOPED_TRACE(method);
            EXPECT_EQ(r.status, 403);
            EXPECT_EQ(r.body, kRefused);
            expect_untouched();
        }
        EXPECT_EQ(send("GET", "/api/file?path=a.md", c.fields).status, 403);
        EXPECT_EQ(send("POST", "/api/file?path=a.md", c.fields, "planted").status, 403);
        expect_untouched();
    }
}

TEST_F(DavBrowserGuard, WithAPasswordDavLooksOnlyAtTheCredentials) {
    start({.guest = false, .origins = {}, .allow = {}});
    seed();
    const Headers foreign = {{"Origin", "http://evil.com"}, {"Sec-Fetch-Site", "cross-site"}};
    EXPECT_EQ(send("PUT", "/dav/a.md", foreign, "planted").status, 401);
    expect_untouched();
    Headers with_credentials = foreign;
    with_credentials.emplace_back("Authorization", basic_credentials("alice", "secret1"));
    EXPECT_EQ(send("GET", "/dav/a.md", with_credentials).body, "a");
}

}  // namespace
}  // namespace orvi::test
