/*
 * Routes a file request to its endpoint and builds the answers the endpoints share. handle()
 * decodes the path from the query first, then, before an endpoint that changes something runs,
 * asks locked() whether a WebDAV lock forbids it. The endpoints do their file-system work through
 * fs_, mostly on pool_, and turn an errno or a refusal of their own into a response with
 * failure_response(). The walking endpoints also share the search text check and the wording for a
 * cut result.
 */
#include "fileapi/file_api.hpp"

#include <cerrno>

#include "content/mount_waits.hpp"
#include "http/percent_decode.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

// The pool is held by reference, so it must outlive this object.
FileApi::FileApi(std::string root, http::BlockingPool& pool,
                 std::shared_ptr<locks::LockTable> locks, content::Durability durability)
    : fs_(std::move(root), durability), pool_(pool), locks_(std::move(locks)) {}

// Call it only for a failure: 0 has no case of its own and would be answered 500 by the default.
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
        case content::kWalksBusy:
            return walks_busy_response();
        // Unlike the descriptor case below, the connection stays open, so the retry can reuse it.
        case content::kMountsBusy: {
            http::Response res =
                http::plain_text(503, "A mounted folder is slow to answer, try again");
            res.fields.add("retry-after", "1");
            return res;
        }
        case ENOMEDIUM:  // content::kRootMissing
            return http::plain_text(503, "The content directory is missing");
        // Passing: the client may retry, and the closed connection frees a
        // descriptor.
        case EMFILE:
        case ENFILE: {
            http::Response res = http::plain_text(503, "Too many open files");
            res.fields.add("retry-after", "1");
            res.close = true;
            return res;
        }
        default:
            return http::plain_text(500, "File system error");
    }
}

http::Response walks_busy_response() {
    http::Response res = http::plain_text(503, "Too many folder walks at once, try again");
    res.fields.add("retry-after", "1");
    return res;
}

// A refusal wins over an errno when both are set. An outcome with neither would come out as 500,
// so callers test failed() first.
http::Response failure_response(const Outcome& outcome) {
    if (outcome.status) return http::plain_text(outcome.status, outcome.reason);
    return failure_response(outcome.error);
}

// `stopped` is handed back as the same pointer, not copied, so it must outlive the use of the
// result; a string literal does.
const char* walk_cut_reason(content::WalkEnd end, const char* stopped) {
    switch (end) {
        case content::WalkEnd::members:
            return "entries";
        case content::WalkEnd::time:
            return "time";
        case content::WalkEnd::stopped:
            return stopped;
        case content::WalkEnd::complete:
            break;
    }
    return nullptr;
}

SearchText search_text(std::string_view query, std::size_t limit) {
    // `raw` tells a missing parameter from a malformed one, as `text` is empty for both. The
    // malformed case must therefore be tested first, or it would be answered "Nothing to find".
    const auto raw = query_parameter(query, "q");
    const auto text = raw ? http::percent_decode(*raw) : std::optional<std::string>{};
    if (raw && !text) return {{}, http::plain_text(400, "Invalid search text")};
    if (!text || text->empty()) return {{}, http::plain_text(400, "Nothing to find")};
    // The limit counts decoded bytes: "%C3%A9" is six characters in the query but two here.
    if (text->size() > limit) return {{}, http::plain_text(400, "Search text too long")};
    return {*text, std::nullopt};
}

http::Response json_response(std::string json) {
    http::Response res;
    res.fields.add("content-type", "application/json");
    res.body = std::move(json);
    return res;
}

// `req` is used across suspensions and must live until the coroutine ends. The endpoints take
// `path` by reference, so each is awaited here, which keeps it alive and lets the try block see
// what they throw.
asio::awaitable<http::Response> FileApi::handle(Endpoint endpoint, http::Request& req) {
    const std::string_view query = req.query();
    const auto path = content_path_from_query(query);
    if (!path) co_return http::plain_text(400, "Invalid path");
    const bool replace = query_flag(query, "replace");
    try {
        switch (endpoint) {
            case Endpoint::files:
                co_return co_await list(*path);
            case Endpoint::file:
                if (req.method == "POST") {
                    // Checked before write() is given the request, so a locked file is refused
                    // before write() runs. Nothing lies beneath a single file, hence no subtree
                    // check.
                    if (auto refused = locked(*path, false)) co_return std::move(*refused);
                    co_return co_await write(*path, req);
                }
                co_return co_await read(*path);
            case Endpoint::info:
                co_return co_await info(*path);
            case Endpoint::remove:
                // A deletion takes all members along, so a lock deeper down refuses it too: one on
                // a/b/c.txt stops the deletion of a.
                if (auto refused = locked(*path, true)) co_return std::move(*refused);
                co_return co_await remove(*path);
            case Endpoint::move: {
                const auto to = content_path_from_query(query, "to");
                if (!to) co_return http::plain_text(400, "Invalid path");
                // Both ends change: the source name disappears and the destination may be
                // replaced, so a lock on either refuses the move.
                if (auto refused = locked(*path, true)) co_return std::move(*refused);
                if (auto refused = locked(*to, true)) co_return std::move(*refused);
                co_return co_await move(*path, *to, replace);
            }
            case Endpoint::mkdir:
                if (auto refused = locked(*path, false)) co_return std::move(*refused);
                co_return co_await make_dir(*path);
            case Endpoint::upload:
                if (auto refused = locked(*path, false)) co_return std::move(*refused);
                co_return co_await upload(*path, replace, req);
            case Endpoint::download:
                co_return co_await download(*path, req.method == "HEAD");
            case Endpoint::find:
                co_return co_await find(*path, query);
            case Endpoint::search:
                co_return co_await search(*path, query);
        }
    } catch (const std::exception&) {
    }
    // Reached only after an exception, whose text is not sent to the client. The request body may
    // be partly unread at this point, so the connection is not reused.
    http::Response res = http::plain_text(500, "Internal error");
    res.close = true;
    co_return res;
}

}  // namespace orvi::fileapi
