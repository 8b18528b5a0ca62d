#include "webdav/errors.hpp"

#include <cerrno>

#include "content/mount_waits.hpp"
#include "content/walk_slots.hpp"

namespace orvi::webdav {

ErrnoStatus status_for_errno(int error) noexcept {
    switch (error) {
        // A file where a directory was expected is still "no such resource";
        // the methods that owe 409 for a missing parent (PUT, MKCOL) decide
        // that themselves.
        case ENOENT:
        case ENOTDIR:
            return {404, false};
        // EXDEV is how the confined file system reports a path that would
        // leave the root.
        case EACCES:
        case EPERM:
        case EXDEV:
        case EROFS:
            return {403, false};
        case EEXIST:
        case ENOTEMPTY:
            return {405, false};
        case ENOSPC:
        case EDQUOT:
            return {507, true};
        case ELOOP:
            return {508, true};
        case ENAMETOOLONG:
            return {414, true};
        case EFBIG:
            return {413, true};
        case ENOSYS:
        case EOPNOTSUPP:
            return {501, true};
        case ETIMEDOUT:
            return {504, true};
        // The content directory is not there (removed, or moved away and
        // not replaced yet): nothing to do with the resource itself.
        case ENOMEDIUM:
            return {503, false};
        // Out of descriptors is passing, not a fault of the file: the client
        // is told to retry (errno_response adds Retry-After), and the closed
        // connection frees one.
        case EMFILE:
        case ENFILE:
            return {503, true};
        // Every place for a walk of a whole tree is taken: passing too, and
        // nothing was changed.
        case content::kWalksBusy:
        // Every place for waiting on another mount beneath the root is taken.
        case content::kMountsBusy:
            return {503, false};
        default:
            return {500, true};
    }
}

ErrorContext error_context(const http::Request& req) {
    const std::string* agent = req.fields.find("user-agent");
    return {agent && agent->find("Microsoft") != std::string::npos};
}

http::Response error_response(int status, const ErrorContext& ctx, bool close) {
    http::Response res;
    res.status = status;
    res.body = std::string();
    if (close) {
        res.fields.add("connection", "close");
        res.close = true;
    }
    // Microsoft clients keep a 404 in their cache, so a file created later
    // would stay invisible to them; these fields forbid that caching.
    if (status == 404 && ctx.microsoft_client) {
        res.fields.add("Cache-Control", "no-store, no-cache, must-revalidate");
        res.fields.add("Pragma", "no-cache");
        res.fields.add("Expires", "0");
        res.fields.add("Vary", "*");
    }
    return res;
}

http::Response errno_response(int error, const ErrorContext& ctx) {
    const ErrnoStatus s = status_for_errno(error);
    http::Response res = error_response(s.status, ctx, s.close);
    if (s.status == 503) res.fields.add("Retry-After", "1");
    return res;
}

}  // namespace orvi::webdav
