// Who each route lets in, asked of the router as the connection asks it:
// the 405 of a fixed row, the preflight answer, and every refusal of the
// allow-list, the browser check and the credentials, row by row.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/router.hpp"
#include "fileapi/file_api.hpp"
#include "support/run_sync.hpp"
#include "support/watched_body.hpp"

namespace orvi::app {
namespace {

using test::WatchedBody;

constexpr const char* kGood = "Basic YWxpY2U6c2VjcmV0MQ==";  // alice:secret1
constexpr const char* kNone = "";

enum class From { member, foreign };

struct Case {
    const char* name;
    bool guest;
    From from;
    const char* method;
    const char* target;
    const char* host;           // "" for none
    const char* origin;         // "" for none
    const char* authorization;  // "" for none
    int status;
    const char* body;   // the whole body
    const char* allow;  // "" for none
    bool challenge;     // WWW-Authenticate present
    bool no_store;      // "cache-control: no-store"
};

constexpr const char* kHost = "127.0.0.1:8080";
constexpr const char* kEvil = "http://evil.com";

// The file rows exist only with a file service; no case here reaches it.
class RouteAccess : public ::testing::TestWithParam<Case> {
protected:
    RouteAccess() : pool_(1) {
        state_.allowed_ips = make_allow_set({*http::parse_ip_literal("127.0.0.1")});
        state_.dav_user = "alice";
        state_.dav_pass = "secret1";
        state_.file_api = std::make_shared<fileapi::FileApi>(
            std::filesystem::temp_directory_path().string(), pool_);
    }

    http::BlockingPool pool_;
    AppState state_;
};

TEST_P(RouteAccess, AnswersAsTheRowDecides) {
    const Case& c = GetParam();
    state_.dav_guest = c.guest;
    const std::optional<http::PeerAddress> peer = http::PeerAddress{
        *http::parse_ip_literal(c.from == From::member ? "127.0.0.1" : "10.0.0.1"), 40000};
    http::Request req;
    req.method = c.method;
    req.target = c.target;
    if (*c.host) req.fields.add("Host", c.host);
    if (*c.origin) req.fields.add("Origin", c.origin);
    if (*c.authorization) req.fields.add("Authorization", c.authorization);
    auto body = std::make_shared<WatchedBody>();
    req.body = body;

    const http::Response res = test::run_sync(handle_request(state_, peer, req));
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(std::get<std::string>(res.body), c.body);
    const std::string* allow = res.fields.find("allow");
    EXPECT_EQ(allow ? *allow : "", c.allow);
    EXPECT_EQ(res.fields.contains("www-authenticate"), c.challenge);
    const std::string* cache = res.fields.find("cache-control");
    EXPECT_EQ(cache ? *cache : "", c.no_store ? "no-store" : "");
    // A refusal never reads what the client sent.
    EXPECT_FALSE(body->read);
    // Both layers ran around every answer.
    EXPECT_TRUE(res.fields.contains("access-control-allow-origin"));
    EXPECT_TRUE(res.fields.contains("x-frame-options"));
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

constexpr const char* kDenied = "Access denied";
constexpr const char* kCrossOrigin = "Cross-origin request refused";

// clang-format off
INSTANTIATE_TEST_SUITE_P(AllowListOnly, RouteAccess, ::testing::Values(
    Case{"page", false, From::foreign, "GET", "/", kHost, kNone, kGood, 403, kDenied, "", false, false},
    Case{"editor_page", false, From::foreign, "HEAD", "/edit", kHost, kNone, kNone, 403, kDenied, "", false, false},
    Case{"rpc", false, From::foreign, "POST", "/rpc", kHost, kNone, kGood, 403, kDenied, "", false, false},
    Case{"asset", false, From::foreign, "GET", "/favicon.svg", kHost, kNone, kNone, 403, kDenied, "", false, false},
    // The path rules of the fallback come after the allow-list.
    Case{"asset_bad_path", false, From::foreign, "GET", "/..", kHost, kNone, kNone, 403, kDenied, "", false, false},
    Case{"asset_missing", false, From::foreign, "PUT", "/missing", kHost, kNone, kNone, 403, kDenied, "", false, false},
    Case{"asset_bad_path_member", false, From::member, "GET", "/..", kHost, kNone, kNone, 400, "Invalid path", "", false, false},
    // A page or the fallback does not look at Origin or credentials.
    Case{"asset_foreign_origin", false, From::member, "GET", "/missing", kNone, kEvil, kNone, 404, "Not found", "", false, false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(FixedRowMethod, RouteAccess, ::testing::Values(
    // The 405 of a fixed row comes before the allow-list.
    Case{"page", false, From::foreign, "POST", "/", kHost, kNone, kNone, 405, "", "GET,HEAD", false, false},
    Case{"rpc", false, From::foreign, "GET", "/rpc", kHost, kNone, kNone, 405, "", "POST", false, false},
    Case{"files", false, From::foreign, "POST", "/api/files", kHost, kEvil, kNone, 405, "", "GET,HEAD", false, false},
    Case{"file", false, From::member, "PUT", "/api/file?path=a", kNone, kNone, kNone, 405, "", "GET,HEAD,POST", false, false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Preflight, RouteAccess, ::testing::Values(
    // OPTIONS is answered by the cross-origin layer before any check.
    Case{"dav", false, From::foreign, "OPTIONS", "/dav/", kNone, kEvil, kNone, 200, "", "", false, false},
    Case{"file", false, From::foreign, "OPTIONS", "/api/file", kNone, kEvil, kNone, 200, "", "GET,HEAD,POST", false, false},
    Case{"asset", false, From::foreign, "OPTIONS", "/..", kNone, kNone, kNone, 200, "", "", false, false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(Dav, RouteAccess, ::testing::Values(
    Case{"foreign", false, From::foreign, "PUT", "/dav/a.txt", kHost, kNone, kGood, 403, kDenied, "", false, false},
    Case{"foreign_guest", true, From::foreign, "PUT", "/dav/a.txt", kHost, kEvil, kNone, 403, kDenied, "", false, false},
    Case{"guest_foreign_origin", true, From::member, "PUT", "/dav/a.txt", kHost, kEvil, kNone, 403, kCrossOrigin, "", false, false},
    Case{"guest_foreign_host", true, From::member, "GET", "/dav", "evil.com", kNone, kNone, 403, kCrossOrigin, "", false, false},
    // Without guest access only the credentials count.
    Case{"foreign_origin", false, From::member, "PUT", "/dav/a.txt", kHost, kEvil, kNone, 401, "Unauthorized", "", true, false},
    Case{"no_credentials", false, From::member, "DELETE", "/dav/a.txt", kNone, kNone, kNone, 401, "Unauthorized", "", true, false},
    Case{"wrong_scheme", false, From::member, "GET", "/dav/", kHost, kNone, "basic YWxpY2U6c2VjcmV0MQ==", 401, "Unauthorized", "", true, false}),
    case_name);

INSTANTIATE_TEST_SUITE_P(FileEndpoints, RouteAccess, ::testing::Values(
    Case{"foreign", false, From::foreign, "GET", "/api/files", kHost, kNone, kGood, 403, kDenied, "", false, true},
    Case{"foreign_guest", true, From::foreign, "POST", "/api/file?path=a", kHost, kEvil, kNone, 403, kDenied, "", false, true},
    Case{"foreign_origin", false, From::member, "GET", "/api/file?path=a", kHost, kEvil, kGood, 403, kCrossOrigin, "", false, true},
    // Unlike /dav, a request without Host is refused, guest or not.
    Case{"no_host", false, From::member, "GET", "/api/files", kNone, kNone, kGood, 403, kCrossOrigin, "", false, true},
    Case{"no_host_guest", true, From::member, "GET", "/api/files", kNone, kNone, kNone, 403, kCrossOrigin, "", false, true},
    Case{"no_credentials", false, From::member, "POST", "/api/file?path=a", kHost, kNone, kNone, 401, "Unauthorized", "", true, true}),
    case_name);
// clang-format on

}  // namespace
}  // namespace orvi::app
