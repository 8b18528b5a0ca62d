// The real binary as the fault tests run it: guest WebDAV (and, when asked,
// the editor file endpoints) over a content directory the test prepares,
// optionally started through a launcher that changes its environment
// (resource limits, capabilities, a hidden /proc/self/fd).
//
// The tests run inside a private network namespace, so 127.0.0.1:8080 is
// free; one server runs at a time.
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
inline constexpr std::string_view kSocketSuffix = "orvi/var/sockets/orvi_editor_admin.sock";

// Runs the binary without the capabilities that let root ignore permission
// bits, so a mode-000 directory is as closed to it as to anyone else.
std::vector<std::string> without_permission_override();
// Runs the binary with at most `limit` open descriptors.
std::vector<std::string> with_open_file_limit(unsigned limit);
// Runs the binary with /proc/self/fd hidden, which makes uploads fall back
// from unnamed files to hidden temporary names.
std::vector<std::string> without_fd_links();

struct FaultServer {
    TempDir home{"orvi-home"};
    TempDir work{"orvi-cwd"};
    std::optional<ServerProcess> process;

    // Starts the binary with HOME set to `home_value` (the home directory by
    // default), without waiting for it.
    ServerProcess& launch(std::vector<std::string> args, std::vector<std::string> launcher = {},
                          std::optional<std::string> home_value = std::nullopt);

    // Launches and waits until the listener is bound.
    ::testing::AssertionResult start(std::vector<std::string> args,
                                     std::vector<std::string> launcher = {});

    pid_t pid() const { return process->pid(); }
    // Whether the server has accepted this client's connection and holds it.
    bool holds(const Client& client) const;
};

// The arguments for a guest server over `content`.
std::vector<std::string> guest_over(const std::filesystem::path& content, bool file_api = false);

// One request on a fresh connection.
RawResponse request(std::string_view method, std::string_view target,
                    std::vector<std::pair<std::string, std::string>> fields = {},
                    std::string_view body = {});

// The client's end of its connection.
std::uint16_t local_port(const Client& client);

// How a client goes away: an orderly close, or a reset (SO_LINGER 0).
enum class Vanish { close, reset };
const char* to_string(Vanish how);
void vanish(Client& client, Vanish how);

}  // namespace orvi::test
