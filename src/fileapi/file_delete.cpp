// POST /api/delete: a file, or a folder with everything beneath it.
#include "fileapi/file_api.hpp"

namespace orvi::fileapi {

namespace {

struct Removed {
    int error = 0;
    content::TreeFailures failures;
};

// The member's reason, prefixed with its content path, so the page can say
// what stayed.
http::Response member_failure(const content::TreeFailure& failure) {
    http::Response res = failure_response(failure.error);
    std::string_view path = failure.path;
    if (path.starts_with('/')) path.remove_prefix(1);
    const std::string& reason = std::get<std::string>(res.body);
    res.body = "Could not delete " + std::string(path) + ": " + reason;
    return res;
}

}  // namespace

boost::asio::awaitable<http::Response> FileApi::remove(const ContentPath& path) {
    if (path.is_root()) co_return http::plain_text(403, "The root folder cannot be deleted");
    const Removed r = co_await pool_.run([&] {
        Removed out;
        content::WalkPlace place;
        // A link is removed itself, never what it leads to.
        out.error = fs_.remove_tree(path.resource(), out.failures, place);
        return out;
    });
    // What could go is gone; the first member that stayed is named.
    if (!r.failures.empty()) co_return member_failure(r.failures.listed().front());
    if (r.error) co_return failure_response(r.error);
    co_return http::plain_text(200, "Deleted");
}

}  // namespace orvi::fileapi
