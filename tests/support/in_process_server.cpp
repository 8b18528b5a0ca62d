/*
 * Fills in an application state with handlers, puts a router over it and runs the accept loop as a
 * coroutine on one background thread. Both start functions finish the state before handing it over
 * as const. The port is read before that thread starts, so callers have it once construction ends.
 */
#include "support/in_process_server.hpp"

#include <boost/asio.hpp>
#include <stdexcept>

#include "app/router.hpp"
#include "changes/change_feed.hpp"
#include "fileapi/file_api.hpp"
#include "http/ip_address.hpp"
#include "http/server.hpp"
#include "webdav/service.hpp"

namespace orvi::test {

InProcessServer::InProcessServer(std::shared_ptr<const app::AppState> state,
                                 http::BlockingPool* pool, const http::ConnectionLimits& limits)
    : pool_(pool) {
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    auto acceptor =
        std::make_shared<boost::asio::ip::tcp::acceptor>(http::open_listener(ioc_, "127.0.0.1", 0));
    port_ = acceptor->local_endpoint().port();
    // The coroutine outlives this constructor, so it owns the acceptor and router and copies
    // limits, which may refer to a temporary.
    boost::asio::co_spawn(
        ioc_,
        [acceptor, router = app::make_router(std::move(state)),
         limits]() -> boost::asio::awaitable<void> {
            co_await http::accept_loop(*acceptor, router, limits);
        },
        boost::asio::detached);
    thread_ = std::thread([this] { ioc_.run(); });
}

InProcessServer::~InProcessServer() {
    // The join comes before the wait: once the thread has ended, no handler of this server can
    // give the pool another job.
    ioc_.stop();
    thread_.join();
    if (pool_) pool_->wait_idle();
}

std::unique_ptr<InProcessServer> start_guest_dav_server(const std::filesystem::path& root,
                                                        http::BlockingPool& pool,
                                                        const http::ConnectionLimits& limits) {
    auto state = std::make_shared<app::AppState>();
    state->dav_guest = true;
    state->dav_handler = std::make_shared<webdav::Service>(root.string(), pool);
    return std::make_unique<InProcessServer>(std::move(state), &pool, limits);
}

std::unique_ptr<InProcessServer> start_file_api_server(const std::filesystem::path& root,
                                                       http::BlockingPool& pool,
                                                       const FileApiAccess& access) {
    auto state = std::make_shared<app::AppState>();
    for (const std::string& text : access.allow) {
        const auto ip = http::parse_ip_literal(text);
        if (!ip) throw std::invalid_argument("not an IP address: " + text);
        state->allowed_ips.insert(*ip);
    }
    state->dav_guest = access.guest;
    state->dav_user = access.user;
    state->dav_pass = access.password;
    // WebDAV and the file API get the same table, so both work on one set of locks; without
    // dav_locks both get null.
    auto locks = access.dav_locks ? std::make_shared<locks::LockTable>() : nullptr;
    state->dav_handler =
        std::make_shared<webdav::Service>(root.string(), pool, locks, access.dav_props);
    state->file_api = std::make_shared<fileapi::FileApi>(root.string(), pool, locks);
    state->changes = std::make_shared<changes::ChangeFeed>(root.string(), pool, access.feed);
    return std::make_unique<InProcessServer>(std::move(state), &pool);
}

}  // namespace orvi::test
