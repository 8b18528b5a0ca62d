/*
 * Builds the launcher prefixes, server arguments and requests the fault tests share, and runs the
 * server process. A test hands the lists from guest_over and a launcher function to start, which
 * calls launch and then waits for the server's start line. pid and holds read the process that
 * launch stored, so they need a launch first.
 */
#include "faults/fault_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "faults/process_view.hpp"
#include "support/server_start.hpp"
#include "support/tcp_queues.hpp"

namespace orvi::test {

std::vector<std::string> without_permission_override() {
    // Dropped from the inheritable and the bounding set, the capabilities are
    // gone after exec even for root.
    const std::string caps = "-dac_override,-dac_read_search";
    return {"/usr/bin/setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps};
}

std::vector<std::string> with_open_file_limit(unsigned limit) {
    const std::string n = std::to_string(limit);
    // Soft and hard limit are set alike: 64 gives "--nofile=64:64", so an unprivileged server
    // cannot raise its limit again.
    return {"/usr/bin/prlimit", "--nofile=" + n + ":" + n};
}

std::vector<std::string> without_fd_links() {
    const char* path = std::getenv("ORVI_HIDE_FD_LINKS");
    if (path == nullptr || *path == '\0')
        throw std::runtime_error("ORVI_HIDE_FD_LINKS must name the launcher");
    // A relative value is resolved against the test's own working directory, whatever directory
    // the launcher is started from.
    return {std::filesystem::absolute(path).string()};
}

ServerProcess& FaultServer::launch(std::vector<std::string> args, std::vector<std::string> launcher,
                                   std::optional<std::string> home_value) {
    // Ends the previous process object before the next is built; references from an earlier launch
    // dangle from here on.
    process.reset();
    return process.emplace(server_options(std::move(args),
                                          home_value.value_or(home.path().string()), work.path(),
                                          std::move(launcher)));
}

::testing::AssertionResult FaultServer::start(std::vector<std::string> args,
                                              std::vector<std::string> launcher) {
    return await_start_line(launch(std::move(args), std::move(launcher)),
                            "RPC Socket path (configured): ");
}

bool FaultServer::holds(const Client& client) const {
    // Every connection shares kPort, so the client's own port tells them apart.
    return holds_connection(pid(), kPort, local_port(client));
}

std::vector<std::string> guest_over(const std::filesystem::path& content, bool file_api) {
    std::vector<std::string> args{"--content-dir", content.string(), "--dav-guest"};
    if (file_api) args.push_back("--file-api");
    return args;
}

RawResponse request(std::string_view method, std::string_view target,
                    std::vector<std::pair<std::string, std::string>> fields,
                    std::string_view body) {
    // A HEAD answer can announce a length but carries no body to wait for.
    return fetch(kHost, kPort, make_request(method, target, std::move(fields), body),
                 method == "HEAD");
}

std::uint16_t local_port(const Client& client) {
    return local_port_of(client.fd());
}

const char* to_string(Vanish how) {
    return how == Vanish::close ? "close" : "reset";
}

void vanish(Client& client, Vanish how) {
    if (how == Vanish::reset) {
        // A zero linger time turns the close into a reset.
        linger no_linger{1, 0};
        ::setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
    }
    // The local takes over the connection and ends it on return, after the linger option is set;
    // the caller's client is left moved-from.
    Client gone = std::move(client);
}

}  // namespace orvi::test
