#include "fileapi/file_api.hpp"

#include <cerrno>

#include "http/browser_guard.hpp"
#include "webdav/entry.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

FileApi::FileApi(std::string root, http::BlockingPool& pool) : fs_(std::move(root)), pool_(pool) {}

http::Response failure_response(int error) {
    switch (error) {
        case ENOENT:
            return http::plain_text(404, "Not found");
        // The confined resolution refuses a path that leads out of the root
        // (a link pointing outside) with EXDEV.
        case EXDEV:
        case ELOOP:
        case ENAMETOOLONG:
            return http::plain_text(400, "Invalid path");
        case ENOTDIR:
            return http::plain_text(400, "Not a directory");
        case EISDIR:
            return http::plain_text(400, "Not a file");
        case EACCES:
        case EPERM:
        case EROFS:
            return http::plain_text(403, "Permission denied");
        case ENOSPC:
        case EDQUOT:
            return http::plain_text(507, "Not enough space");
        default:
            return http::plain_text(500, "File system error");
    }
}

namespace {

asio::awaitable<http::Response> checked_request(const http::AppState& state,
                                                const std::optional<http::PeerAddress>& peer,
                                                http::Request& req, Endpoint endpoint) {
    if (!http::is_allowed(state, peer)) co_return http::access_denied();
    // Before the credentials, so a foreign page never gets to prompt for them.
    if (!http::from_own_origin(req.fields, state.allowed_origins))
        co_return http::cross_origin_refused();
    if (auto refusal = webdav::refuse_credentials(state, req)) co_return std::move(*refusal);
    if (!state.file_api) co_return http::plain_text(404, "Not found");

    const auto path = content_path_from_query(req.query());
    if (!path) co_return http::plain_text(400, "Invalid path");
    try {
        if (endpoint == Endpoint::files) co_return co_await state.file_api->list(*path);
        if (req.method == "POST") co_return co_await state.file_api->write(*path, req);
        co_return co_await state.file_api->read(*path);
    } catch (const std::exception&) {
    }
    http::Response res = http::plain_text(500, "Internal error");
    res.close = true;
    co_return res;
}

}  // namespace

asio::awaitable<http::Response> file_api_entry(const http::AppState& state,
                                               const std::optional<http::PeerAddress>& peer,
                                               http::Request& req, Endpoint endpoint) {
    http::Response res = co_await checked_request(state, peer, req, endpoint);
    // The editor always wants the file as it is now, and so do refusals.
    res.fields.set("cache-control", "no-store");
    co_return res;
}

}  // namespace orvi::fileapi
