// POST /api/mkdir: one new folder, in a folder that exists.
#include <cerrno>

#include "fileapi/file_api.hpp"

namespace orvi::fileapi {

boost::asio::awaitable<http::Response> FileApi::make_dir(const ContentPath& path) {
    if (path.is_root()) co_return http::plain_text(409, "Already exists");
    const int error =
        co_await pool_.run([&] { return fs_.mkdir(path.resource(), content::kCollectionMode); });
    switch (error) {
        case 0:
            co_return http::plain_text(201, "Created");
        case EEXIST:  // anything at all, a dangling link too
            co_return http::plain_text(409, "Already exists");
        case ENOENT:   // the folder above is missing
        case ENOTDIR:  // or a file: no folders are made on the way
            co_return http::plain_text(409, "Parent folder not found");
        default:
            co_return failure_response(error);
    }
}

}  // namespace orvi::fileapi
