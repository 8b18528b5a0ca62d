/*
 * Runs one server process per test object and holds the request helpers and checks the end-to-end
 * tests share. start goes through launch, which replaces any earlier process, and then hands the
 * new one to await_start_line. request connects to the fixed host and port whatever TestServer
 * exists, so a successful start has to come first.
 */
#include "e2e/test_server.hpp"

#include <algorithm>

#include "support/server_start.hpp"

namespace orvi::test {

ServerProcess& TestServer::launch(std::vector<std::string> args,
                                  std::optional<std::string> home_value) {
    // The old process goes before its successor is made, because both would want the same fixed
    // port.
    process.reset();
    // The reference points into the optional, so the next launch invalidates it. An empty
    // home_value is passed on as it is; only nullopt selects the temporary home.
    return process.emplace(
        server_options(std::move(args), home_value.value_or(home.path().string()), work.path()));
}

::testing::AssertionResult TestServer::start(std::vector<std::string> args,
                                             std::optional<std::string> home_value) {
    return await_start_line(launch(std::move(args), std::move(home_value)), kSocketLinePrefix);
}

std::string expected_banner(std::string_view socket_path, std::string_view content_dir,
                            std::string_view auth_line) {
    const std::string rule(50, '=');
    // The empty last entry turns into a bare line feed, so the text ends in two of them. auth_line
    // goes in verbatim, any indentation included.
    std::string lines[] = {
        rule,
        "Orvi Editor UI",
        "Version: 0.1.0",
        "Socket: " + std::string(socket_path),
        "Content directory: " + std::string(content_dir),
        rule,
        "Editor UI:",
        "  /                - File browser",
        "  /editor          - File browser",
        "  /edit            - Single file editor",
        "",
        "WebDAV:",
        "  /dav/            - WebDAV endpoint",
        std::string(auth_line),
        "",
        "API:",
        "  POST /rpc        - JSON-RPC proxy",
        "  WS   /ws/voice   - Voice transcription",
        rule,
        "",
    };
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

void expect_policy_headers(const RawResponse& res) {
    // Comparing the whole list also catches a repeated header: two "*" fields would fail here.
    EXPECT_EQ(res.fields_named("access-control-allow-origin"), std::vector<std::string>{"*"});
    // Other Vary fields may stand beside this one, but one field must equal the full text.
    auto vary = res.fields_named("vary");
    EXPECT_NE(std::find(vary.begin(), vary.end(),
                        "origin, access-control-request-method, access-control-request-headers"),
              vary.end())
        << "vary fields: " << ::testing::PrintToString(vary);
    EXPECT_EQ(res.fields_named("x-frame-options"), std::vector<std::string>{"ALLOWALL"});
    EXPECT_EQ(res.fields_named("content-security-policy"),
              std::vector<std::string>{"frame-ancestors *"});
    EXPECT_EQ(res.fields_named("access-control-allow-credentials"),
              std::vector<std::string>{"true"});
}

RawResponse request(std::string_view method, std::string_view target,
                    std::vector<std::pair<std::string, std::string>> fields, std::string_view body,
                    std::string_view bind_address) {
    // An answer to HEAD may announce a length yet carries no body, so fetch is told about it.
    return fetch(kHost, kPort, make_request(method, target, std::move(fields), body),
                 method == "HEAD", bind_address);
}

bool contains(std::string_view haystack, std::string_view needle) {
    // An empty needle is found at position 0, so the result is then true.
    return haystack.find(needle) != std::string_view::npos;
}

}  // namespace orvi::test
