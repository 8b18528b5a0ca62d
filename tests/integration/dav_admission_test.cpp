// What the WebDAV service decides before any method runs: the method table,
// the path rules, the body pre-read and the shape of its error answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

using DavAdmission = GuestDavFixture;

TEST_F(DavAdmission, RefusalsBeforeAnyMethodRuns) {
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"unknown_method", "BREW", "/dav/", "", 501},
        {"lower_case_method", "get", "/dav/", "", 501},
        {"fragment", "GET", "/dav/a#b", "", 400},
        {"encoded_slash", "GET", "/dav/a%2Fb", "", 400},
        {"encoded_nul", "GET", "/dav/a%00b", "", 400},
        {"above_the_top", "GET", "/dav/../../x", "", 403},
        {"out_of_the_prefix", "GET", "/dav/a/../../x", "", 502},
        {"body_where_none_belongs", "MKCOL", "/dav/newdir", "x", 415},
        {"body_on_delete", "DELETE", "/dav/x", "x", 415},
        {"pre_read_limit", "PROPFIND", "/dav/", std::string(65537, ' '), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send(c.method, c.target, {}, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(r.field("content-length"), "0");
        EXPECT_EQ(r.field("access-control-allow-origin"), "*");
    }
    EXPECT_FALSE(std::filesystem::exists(root_.path() / "newdir"));
}

TEST_F(DavAdmission, MicrosoftClientsGetUncacheableNotFound) {
    const std::vector<std::pair<std::string, std::string>> ms = {
        {"User-Agent", "Microsoft-WebDAV-MiniRedir/10.0.19045"}};
    RawResponse r = send("GET", "/dav/missing.txt", ms);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.field("cache-control"), "no-store, no-cache, must-revalidate");
    EXPECT_EQ(r.field("pragma"), "no-cache");
    EXPECT_EQ(r.field("expires"), "0");
    auto vary = r.fields_named("vary");
    EXPECT_NE(std::find(vary.begin(), vary.end(), "*"), vary.end());

    RawResponse other = send("GET", "/dav/missing.txt", {{"User-Agent", "curl/7.88"}});
    EXPECT_EQ(other.status, 404);
    EXPECT_FALSE(other.field("cache-control"));
    EXPECT_FALSE(other.field("pragma"));
    EXPECT_FALSE(other.field("expires"));
}

TEST_F(DavAdmission, ErrorsThatAreNotPlainDecisionsCloseTheConnection) {
    Client c = Client::connect("127.0.0.1", server_->port());
    // A plain status decision keeps the connection.
    c.send(make_request("BREW", "/dav/"));
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 501);
    EXPECT_FALSE(r.field("connection"));
    // A collection read with its trailing slash: 405 and the connection closes.
    std::filesystem::create_directory(root_.path() / "docs");
    c.send(make_request("GET", "/dav/docs/"));
    r = c.read_response();
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(r.field("connection"), "close");
    EXPECT_TRUE(c.peer_closed());
}

}  // namespace
}  // namespace orvi::test
