/*
 * Takes a parsed HTTP request through a fixed series of gates and then hands it to the handler for
 * its method. The method, path, temporary-name and body checks come first, and each can end the
 * request with an error response. What passes is gathered in one DavRequest, which the lock check,
 * the handlers and the Allow lookup share. File system questions asked here run on the blocking
 * pool, so the coroutine's own thread does not wait for the disk.
 */
#include "webdav/service.hpp"

#include "content/temp_mark.hpp"
#include "http/body_text.hpp"
#include "webdav/allowed_methods.hpp"
#include "webdav/collections.hpp"
#include "webdav/lock_gate.hpp"
#include "webdav/locks.hpp"
#include "webdav/properties.hpp"
#include "webdav/transfer.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// Trailing slashes go first, so "/a/b/" gives "b" and "/" gives an empty view. The result points
// into the argument and lives no longer than it.
std::string_view last_segment(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole string is
    // returned.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

// The pool is kept by reference and must outlive the service; the lock table is shared and may be
// null.
Service::Service(std::string root, http::BlockingPool& pool,
                 std::shared_ptr<locks::LockTable> locks, bool dead_properties,
                 content::Durability durability)
    : fs_(std::move(root), durability),
      pool_(pool),
      locks_(std::move(locks)),
      dead_properties_(dead_properties) {}

asio::awaitable<http::Response> Service::handle(http::Request& req) {
    const ErrorContext errors = error_context(req);

    auto method = parse_method(req.method);
    if (!method) co_return error_response(501, errors);

    PathResult parsed = parse_request_path(req.target);
    if (auto* status = std::get_if<int>(&parsed)) co_return error_response(*status, errors);

    DavRequest dav{*this, req, *method, std::get<ResourcePath>(std::move(parsed)), {}, errors};
    // The server's own temporary files are no resources.
    if (content::looks_temporary(last_segment(dav.path.path))) {
        // Only a name that looks temporary costs this pool hop.
        const bool temporary = co_await pool_.run([&] { return fs_.is_temporary(dav.path.path); });
        if (temporary) co_return error_response(404, errors);
    }
    if (!streams_body(*method)) {
        http::BodyText body = co_await http::read_body_text(*req.body, kPreReadLimit);
        switch (body.status) {
            case http::BodyText::Status::ok:
                break;
            case http::BodyText::Status::too_large:
                co_return error_response(413, errors, true);
            case http::BodyText::Status::read_error:
                co_return error_response(400, errors, true);
        }
        // The size was judged first: an oversized body gets 413 even where no body is accepted.
        if (!body.bytes.empty() && !accepts_body(*method)) co_return error_response(415, errors);
        dav.body = std::move(body.bytes);
    }
    http::Response res;
    try {
        if (std::optional<http::Response> refused = co_await lock_refusal(dav)) {
            res = std::move(*refused);
        } else {
            // Runs only when no lock refused the request, so a refused one changes nothing and
            // skips the lock cleanup, which needs the handler's response.
            res = co_await dispatch(dav);
            forget_removed_locks(dav, res);
        }
        // Whichever method refused, the answer names what the resource takes.
        if (res.status == 405 && !res.fields.contains("allow")) {
            // A handler that set Allow itself keeps its value. A throw in this lookup turns the
            // 405 into a 500.
            const std::string_view allow =
                co_await pool_.run([&] { return allowed_methods(fs_, dav.path); });
            res.fields.add("allow", std::string(allow));
        }
    } catch (const std::exception&) {
        // Replaces whatever response was built so far. The connection closes because a streamed
        // body may be only partly read.
        res = error_response(500, errors, true);
    }
    co_return res;
}

asio::awaitable<http::Response> Service::dispatch(DavRequest& req) {
    switch (req.method) {
        case Method::get:
        case Method::head:
            co_return co_await handle_get_head(req);
        case Method::put:
            co_return co_await handle_put(req);
        case Method::patch:
            co_return co_await handle_patch(req);
        case Method::mkcol:
            co_return co_await handle_mkcol(req);
        case Method::del:
            co_return co_await handle_delete(req);
        case Method::copy:
        case Method::move:
            co_return co_await handle_copy_move(req);
        case Method::propfind:
            co_return co_await handle_propfind(req);
        case Method::proppatch:
            co_return co_await handle_proppatch(req);
        case Method::lock:
            co_return co_await handle_lock(req);
        case Method::unlock:
            co_return co_await handle_unlock(req);
        case Method::options:
            // Answered by the cross-origin layer before any handler runs.
            break;
        // REPORT (RFC 3253), MKCALENDAR (RFC 4791) and MKADDRESSBOOK (RFC
        // 6352) belong to extensions this service does not implement: the
        // method is known, but no resource here supports it (RFC 9110's 405).
        case Method::report:
        case Method::mkcalendar:
        case Method::mkaddressbook:
            co_return error_response(405, req.errors);
    }
    // Reached through the break for OPTIONS; the other listed methods return inside the switch.
    co_return error_response(501, req.errors);
}

}  // namespace orvi::webdav
