#include "fileapi/file_api.hpp"

#include <cerrno>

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

asio::awaitable<http::Response> FileApi::handle(Endpoint endpoint, http::Request& req) {
    const auto path = content_path_from_query(req.query());
    if (!path) co_return http::plain_text(400, "Invalid path");
    try {
        if (endpoint == Endpoint::files) co_return co_await list(*path);
        if (req.method == "POST") co_return co_await write(*path, req);
        co_return co_await read(*path);
    } catch (const std::exception&) {
    }
    http::Response res = http::plain_text(500, "Internal error");
    res.close = true;
    co_return res;
}

}  // namespace orvi::fileapi
