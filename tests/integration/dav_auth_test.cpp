// What the WebDAV entry decides before the file service runs: the allow-list,
// guest mode and Basic credentials, spoken to over a real socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app/app_state.hpp"
#include "http/ip_address.hpp"
#include "support/server_fixture.hpp"
#include "webdav/service.hpp"

namespace orvi::test {
namespace {

using FieldList = std::vector<std::pair<std::string, std::string>>;

const std::pair<std::string, std::string> kGood{"Authorization", "Basic YWxpY2U6c2VjcmV0MQ=="};
const std::pair<std::string, std::string> kWrong{"Authorization", "Basic YWxpY2U6d3Jvbmc="};

class DavAuth : public ServerFixture {
protected:
    DavAuth() : ServerFixture("orvi-dav-auth", 2) {}
    struct Options {
        bool guest = false;
        const char* allow = nullptr;  // the one allowed address, or everyone
    };
    void start(Options o) {
        auto state = std::make_shared<app::AppState>();
        state->dav_user = "alice";
        state->dav_pass = "secret1";
        state->dav_guest = o.guest;
        if (o.allow) state->allowed_ips.insert(*http::parse_ip_literal(o.allow));
        state->dav_handler = std::make_shared<webdav::Service>(root().string(), pool_);
        server_ = std::make_unique<InProcessServer>(state, &pool_);
    }
};

TEST_F(DavAuth, RefusalIsExactlyTheChallenge) {
    start({});
    for (const FieldList& fields : {FieldList{}, FieldList{kWrong}}) {
        RawResponse r = send("PUT", "/dav/a.txt", fields);
        EXPECT_EQ(r.status, 401);
        EXPECT_EQ(r.body, "Unauthorized");
        EXPECT_EQ(r.field("www-authenticate"), "Basic realm=\"WebDAV\", charset=\"UTF-8\"");

        std::vector<std::string> names;
        for (const auto& [name, value] : r.fields) {
            std::string lower = name;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            names.push_back(lower);
        }
        std::sort(names.begin(), names.end());
        const std::vector<std::string> expected = {
            "access-control-allow-credentials",
            "access-control-allow-origin",
            "content-length",
            "content-security-policy",
            "date",
            "vary",
            "www-authenticate",
            "x-frame-options",
        };
        EXPECT_EQ(names, expected);
    }
}

TEST_F(DavAuth, CredentialsAreCheckedBeforeThePathAndTheTargetArrivesWhole) {
    start({});
    // The service's own path rules answer 400 and 502; behind a refusal
    // neither is reached.
    EXPECT_EQ(send("GET", "/dav/a%2Fb").status, 401);
    EXPECT_EQ(send("GET", "/dav/a%2Fb", {kGood}).status, 400);
    EXPECT_EQ(send("GET", "/dav/a/../../x", {kGood}).status, 502);
    for (const char* target : {"/dav", "/dav/", "/dav/missing.txt"}) {
        SCOPED_TRACE(target);
        RawResponse r = send("GET", target, {kGood});
        EXPECT_NE(r.status, 401);
        EXPECT_FALSE(r.field("www-authenticate"));
    }
}

TEST_F(DavAuth, GuestModeAdmitsAnyAuthorization) {
    start({.guest = true});
    for (const FieldList& fields : {FieldList{}, FieldList{kWrong}}) {
        RawResponse r = send("GET", "/dav/a%2Fb", fields);
        EXPECT_EQ(r.status, 400);
        EXPECT_FALSE(r.field("www-authenticate"));
    }
}

TEST_F(DavAuth, RefusedAddressIsTurnedAwayWhateverItSends) {
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest);
        server_.reset();
        start({.guest = guest, .allow = "127.0.0.2"});
        RawResponse r = send("GET", "/dav/", {kGood});
        EXPECT_EQ(r.status, 403);
        EXPECT_EQ(r.body, "Access denied");
    }
}

TEST_F(DavAuth, OptionsNeedsNoCredentials) {
    start({.allow = "127.0.0.2"});
    RawResponse r = send("OPTIONS", "/dav/x");
    EXPECT_NE(r.status, 401);
    EXPECT_NE(r.status, 403);
    EXPECT_FALSE(r.field("www-authenticate"));
    EXPECT_FALSE(r.field("dav"));
}

}  // namespace
}  // namespace orvi::test
