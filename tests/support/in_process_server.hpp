// The real server code on an ephemeral loopback port, run on a thread of its
// own, for integration tests that speak HTTP to it.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "changes/change_feed.hpp"
#include "http/blocking_pool.hpp"
#include "http/connection_limits.hpp"

namespace orvi::test {

class InProcessServer {
public:
    // `pool`, when given, is the blocking pool the state's handlers use; the
    // server waits for its jobs before its io_context goes.
    explicit InProcessServer(std::shared_ptr<const app::AppState> state,
                             http::BlockingPool* pool = nullptr,
                             const http::ConnectionLimits& limits = {});
    ~InProcessServer();
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    std::uint16_t port() const noexcept { return port_; }

private:
    boost::asio::io_context ioc_{1};
    http::BlockingPool* pool_ = nullptr;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A server whose WebDAV service serves `root` to every client as a guest.
// The pool must outlive the server.
std::unique_ptr<InProcessServer> start_guest_dav_server(const std::filesystem::path& root,
                                                        http::BlockingPool& pool,
                                                        const http::ConnectionLimits& limits = {});

// Who the editor's file endpoints admit: guests, or the one user with that
// password; and from which addresses (none listed: every address).
struct FileApiAccess {
    bool guest = true;
    std::string user = "admin";
    std::optional<std::string> password;
    std::vector<std::string> allow;  // IP literals
    bool dav_locks = false;          // locks recorded and enforced, as with --dav-locks
    bool dav_props = false;          // dead properties stored, as with --dav-props
    // And the bounds of its change feed (GET /api/events).
    changes::FeedLimits feed;
};

// A server run as with --file-api on `root` (WebDAV included, as the program
// always has it). The pool must outlive the server.
std::unique_ptr<InProcessServer> start_file_api_server(const std::filesystem::path& root,
                                                       http::BlockingPool& pool,
                                                       const FileApiAccess& access = {});

}  // namespace orvi::test
