// The WebDAV file service over the content directory, under "/dav".
#pragma once

#include <memory>
#include <string>

#include "content/root_fs.hpp"
#include "http/blocking_pool.hpp"
#include "http/message.hpp"
#include "locks/lock_table.hpp"
#include "webdav/errors.hpp"
#include "webdav/method.hpp"
#include "webdav/path.hpp"

namespace orvi::webdav {

// The largest body read into memory (every method but PUT and PATCH).
inline constexpr std::size_t kPreReadLimit = 65536;

class Service;

// One admitted request, after the method, path and body rules.
struct DavRequest {
    Service& service;
    http::Request& http;
    Method method;
    ResourcePath path;
    std::string body;  // the pre-read body; empty for PUT and PATCH (theirs streams)
    ErrorContext errors;

    const content::RootFs& fs() const;
    http::BlockingPool& pool() const;
};

class Service {
public:
    // With a lock table, locks are recorded and enforced; without one they
    // are granted and nothing is refused because of them. With
    // dead_properties, PROPPATCH stores what it sets (webdav/dead_props.hpp).
    // `durability`: whether changes are synced before they are answered.
    Service(std::string root, http::BlockingPool& pool,
            std::shared_ptr<locks::LockTable> locks = nullptr, bool dead_properties = false,
            content::Durability durability = content::Durability());

    // One complete response per request; every failure is a response.
    boost::asio::awaitable<http::Response> handle(http::Request& req);

    const content::RootFs& fs() const noexcept { return fs_; }
    http::BlockingPool& pool() const noexcept { return pool_; }
    locks::LockTable* locks() const noexcept { return locks_.get(); }
    bool dead_properties() const noexcept { return dead_properties_; }

private:
    boost::asio::awaitable<http::Response> dispatch(DavRequest& req);

    content::RootFs fs_;
    http::BlockingPool& pool_;
    std::shared_ptr<locks::LockTable> locks_;
    bool dead_properties_;
};

inline const content::RootFs& DavRequest::fs() const {
    return service.fs();
}
inline http::BlockingPool& DavRequest::pool() const {
    return service.pool();
}

}  // namespace orvi::webdav
