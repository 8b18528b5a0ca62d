// The server's own temporary files are not there for the page: a path that
// names one is answered 404 before any endpoint sees it.
#include "content/temp_mark.hpp"
#include "fileapi/file_api.hpp"

namespace orvi::fileapi {

boost::asio::awaitable<bool> FileApi::names_temporary(const http::Request& req) {
    const auto path = content_path_from_query(req.query());
    if (!path) co_return false;
    const std::string rel = path->resource();
    if (!content::looks_temporary(rel.substr(rel.rfind('/') + 1))) co_return false;
    co_return co_await pool_.run([&] { return fs_.is_temporary(rel); });
}

}  // namespace orvi::fileapi
