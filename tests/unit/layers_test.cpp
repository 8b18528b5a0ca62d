/*
 * Checks the headers that the outer layers put on every answer, whatever the handler returned.
 * Each test builds a request and a canned handler response, sends them through both layers with
 * through_layers, and inspects the fields that come out. The cross-origin layer can answer by
 * itself, while the header layer wraps its result.
 */
#include "app/layers.hpp"

#include <gtest/gtest.h>

#include "support/run_sync.hpp"

namespace orvi::app {

namespace asio = boost::asio;
namespace {

using test::run_sync;

// Nests the layers with add_response_headers outside and cross_origin_layer inside it, around a
// stub handler. inner_called is optional and is written only if the stub runs, so the caller must
// initialise it to false.
http::Response through_layers(http::Request req, http::Response inner_answer,
                              bool* inner_called = nullptr) {
    // The coroutine uses its captures through the closure object, so the closure must stay alive
    // until it finishes. It does, as a local of this function, because run_sync returns the
    // finished response.
    auto inner = [&]() -> asio::awaitable<http::Response> {
        if (inner_called) *inner_called = true;
        co_return inner_answer;
    };
    auto cross_origin = [&]() { return cross_origin_layer(req, inner); };
    return run_sync(add_response_headers(cross_origin));
}

// Collects every field of that name in order, so a duplicate left behind shows up where find would
// return just one value. Lookup ignores case: fields added as "Vary" are found as "vary".
std::vector<std::string> values(const http::Response& r, std::string_view name) {
    std::vector<std::string> out;
    for (auto v : r.fields.find_all(name)) out.emplace_back(v);
    return out;
}

TEST(Layers, OptionsNeverReachesTheHandler) {
    http::Request req;
    req.method = "OPTIONS";
    bool called = false;
    // The stub would answer 403 with a body, so the 200 and empty body below can only come from
    // the layer.
    http::Response r = through_layers(req, http::plain_text(403, "Access denied"), &called);
    EXPECT_FALSE(called);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(std::get<std::string>(r.body), "");
    EXPECT_EQ(*r.fields.find("access-control-allow-methods"),
              "GET,POST,DELETE,OPTIONS,PUT,PROPFIND,PROPPATCH,MKCOL,COPY,MOVE,LOCK,UNLOCK");
    EXPECT_EQ(*r.fields.find("access-control-allow-headers"), "*");
    EXPECT_EQ(*r.fields.find("access-control-allow-origin"), "*");
    EXPECT_EQ(*r.fields.find("x-frame-options"), "ALLOWALL");
    EXPECT_EQ(*r.fields.find("content-security-policy"), "frame-ancestors *");
    EXPECT_EQ(*r.fields.find("access-control-allow-credentials"), "true");
    EXPECT_FALSE(r.fields.contains("access-control-max-age"));
}

// Vary is extended, keeping the handler's value first. Allow-Origin, Allow-Credentials and
// X-Frame-Options are replaced, and the two differently spelled X-Frame-Options fields end up as
// one.
TEST(Layers, HandlerFieldsAreKeptOrReplacedAsEachRuleSays) {
    http::Request req;
    req.method = "GET";
    http::Response inner = http::plain_text(404, "Not found");
    inner.fields.add("Vary", "accept-encoding");
    inner.fields.add("Access-Control-Allow-Origin", "https://example.test");
    inner.fields.add("X-Frame-Options", "DENY");
    inner.fields.add("x-frame-options", "SAMEORIGIN");
    inner.fields.add("Access-Control-Allow-Credentials", "false");

    http::Response r = through_layers(req, inner);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(std::get<std::string>(r.body), "Not found");
    EXPECT_EQ(values(r, "vary"),
              (std::vector<std::string>{
                  "accept-encoding",
                  "origin, access-control-request-method, access-control-request-headers"}));
    EXPECT_EQ(values(r, "access-control-allow-origin"), std::vector<std::string>{"*"});
    EXPECT_EQ(values(r, "x-frame-options"), std::vector<std::string>{"ALLOWALL"});
    EXPECT_EQ(values(r, "access-control-allow-credentials"), std::vector<std::string>{"true"});
    // The allowed methods and headers belong to the OPTIONS answer only, so a GET must not carry
    // them.
    EXPECT_FALSE(r.fields.contains("access-control-allow-methods"));
    EXPECT_FALSE(r.fields.contains("access-control-allow-headers"));
}

// A handler's own policy field never survives; only a response
// marked as a stored file's content gets the sandbox and nosniff.
TEST(Layers, OnlyUntrustedContentIsSandboxed) {
    struct Case {
        const char* name;
        bool untrusted;
        std::vector<std::string> policy;
        // An empty list means the field must be absent, not merely empty.
        std::vector<std::string> nosniff;
    };
    const Case cases[] = {
        {"plain", false, {"frame-ancestors *"}, {}},
        {"untrusted", true, {"frame-ancestors *; sandbox"}, {"nosniff"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        http::Request req;
        req.method = "GET";
        // The body is the same script in both rows, which shows that the flag decides and not the
        // content.
        http::Response inner = http::plain_text(200, "<script>alert(1)</script>");
        inner.untrusted_content = c.untrusted;
        // Two spellings make sure that replacing the policy removes every existing field, since
        // browsers enforce several policies together.
        inner.fields.add("Content-Security-Policy", "script-src *");
        inner.fields.add("content-security-policy", "default-src *");
        http::Response r = through_layers(req, inner);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(values(r, "content-security-policy"), c.policy);
        EXPECT_EQ(values(r, "x-content-type-options"), c.nosniff);
        EXPECT_EQ(values(r, "x-frame-options"), std::vector<std::string>{"ALLOWALL"});
    }
}

}  // namespace
}  // namespace orvi::app
