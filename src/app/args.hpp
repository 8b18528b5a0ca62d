// The command line: the option record and the values derived from it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/web_origin.hpp"
#include "http/ip_address.hpp"

namespace orvi::app {

struct Args {
    std::string content_dir = "./content";
    std::vector<http::IpAddress> allowed_ips;
    std::string dav_user = "admin";
    std::optional<std::string> dav_pass;
    bool dav_guest = false;
    bool file_api = false;
    bool dav_discovery = false;
    bool no_sync = false;  // changes answered before they reach stable storage
    bool dav_locks = false;
    bool dav_props = false;
    bool voice = false;
    std::string voice_model;  // empty: the installed default
    std::vector<WebOrigin> allowed_origins;
    // Test-only (a hidden option): every connection time-out in milliseconds.
    std::optional<unsigned> test_time_outs_ms;
};

// What parsing decided: run with these Args, or end now.
struct ParseExit {
    int status;       // 0 after --help, 2 after a usage error
    std::string out;  // for standard output (the help text)
    std::string err;  // for standard error (message and the --help hint)
};
using ParseResult = std::variant<Args, ParseExit>;

// Parses argv. Does not touch argv; see scrub_secret_arguments.
ParseResult parse_args(int argc, const char* const* argv);

// Overwrites the value of --dav-pass in the process's own argument memory so
// the process list no longer shows it. Call after parse_args succeeded.
void scrub_secret_arguments(int argc, char** argv) noexcept;

// The canonical path of content_dir; when that fails, content_dir is created
// with its parents (failures ignored) and returned exactly as typed.
std::string resolve_content_dir(const std::string& content_dir);

// HOME if set and not empty, else the password database's home of the real
// user, else "/tmp"; joined with "orvi/var/sockets/orvi_editor_admin.sock".
std::string rpc_socket_path();

// The same choice over given inputs: the value of HOME (nullopt when unset)
// and the password database's home directory (nullopt when there is no entry).
std::string rpc_socket_path_for(std::optional<std::string_view> home_env,
                                const std::optional<std::string>& passwd_home);

// The home directory of uid's password-database entry, if there is one.
std::optional<std::string> password_database_home(uid_t uid);

}  // namespace orvi::app
