// Shared pieces of the end-to-end tests: one server process with its own home
// and working directories, and the checks most responses need.
//
// The tests run inside a private network namespace, so the fixed address
// 127.0.0.1:8080 is free and 127.0.0.2 can act as a second client host. Only
// one server runs at a time: each TestServer kills its process when it goes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_client.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace orvi::test {

inline constexpr std::string_view kHost = "127.0.0.1";
inline constexpr std::uint16_t kPort = 8080;
inline constexpr std::string_view kListeningLine = "Listening on http://127.0.0.1:8080";
inline constexpr std::string_view kSocketLinePrefix = "RPC Socket path (configured): ";
inline constexpr std::string_view kSocketSuffix = "orvi/var/sockets/orvi_editor_admin.sock";

struct TestServer {
    TempDir home{"orvi-home"};
    TempDir work{"orvi-cwd"};
    std::optional<ServerProcess> process;

    // Starts the binary with HOME set to `home_value` (the home directory by
    // default) and the working directory `work`, without waiting for it.
    ServerProcess& launch(std::vector<std::string> args,
                          std::optional<std::string> home_value = std::nullopt);

    // Launches and waits until both listening lines are out; by then the
    // listener is bound. Fails with the captured output otherwise.
    ::testing::AssertionResult start(std::vector<std::string> args = {},
                                     std::optional<std::string> home_value = std::nullopt);

    std::filesystem::path socket_path() const { return home.path() / kSocketSuffix; }
};

// The 20 banner lines, each ending in a line feed.
std::string expected_banner(std::string_view socket_path, std::string_view content_dir,
                            std::string_view auth_line);

// The headers every response through the router carries.
void expect_policy_headers(const RawResponse& res);

// One request on a fresh connection to the server.
RawResponse request(std::string_view method, std::string_view target,
                    std::vector<std::pair<std::string, std::string>> fields = {},
                    std::string_view body = {}, std::string_view bind_address = {});

bool contains(std::string_view haystack, std::string_view needle);

}  // namespace orvi::test
