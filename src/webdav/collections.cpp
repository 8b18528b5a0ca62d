#include "webdav/collections.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "content/name_overlap.hpp"
#include "webdav/change_preconditions.hpp"
#include "webdav/dead_props.hpp"
#include "webdav/depth.hpp"
#include "webdav/multistatus.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// DELETE, COPY and MOVE: an absent Depth means infinity.
Depth transfer_depth(const http::Request& req) {
    const Depth depth = depth_of(req);
    return depth == Depth::absent ? Depth::infinity : depth;
}

// What the file work decided: a status of its own, the error of the request's
// resource, or member failures for a 207.
struct Outcome {
    int status = 0;
    int error = 0;
    content::TreeFailures failures;
};

Outcome decided(int status) {
    return {status, 0, {}};
}
Outcome failed(int error) {
    return {0, error, {}};
}

http::Response answer(const Outcome& o, const ErrorContext& ctx) {
    if (o.error != 0) return errno_response(o.error, ctx);
    if (!o.failures.empty()) return failure_multistatus(o.failures);
    if (o.status >= 400) return error_response(o.status, ctx);
    return http::empty_response(o.status);
}

// `inner` lies strictly beneath `outer`.
bool beneath(const std::string& inner, const std::string& outer) {
    if (outer == "/") return inner != "/";
    return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

Outcome make_collection(const content::RootFs& fs, const std::string& path,
                        const Conditionals& cond) {
    if (cond.any()) {
        // The refusals MKCOL makes anyway come first: a conditional request
        // that would not have succeeded keeps its own answer.
        struct stat st;
        const int err = fs.lstat(path, st);
        if (err == 0) return decided(405);
        if ((err == ENOENT || err == ENOTDIR) && parent_collection_missing(fs, path))
            return decided(409);
        if (err != ENOENT) return failed(err);
        if (!change_permitted(cond, nullptr)) return decided(412);
    }
    switch (const int err = fs.mkdir(path, content::kCollectionMode)) {
        case 0:
            return decided(201);
        case EEXIST:
            return decided(405);
        case ENOENT:   // the parent is missing
        case ENOTDIR:  // the parent is a file
            return decided(409);
        default:
            return failed(err);
    }
}

Outcome remove_resource(const content::RootFs& fs, const std::string& path,
                        const Conditionals& cond, content::WalkPlace& place) {
    if (cond.any()) {
        struct stat st;
        if (int err = fs.lstat(path, st)) return failed(err);
        if (!change_permitted(cond, fs, path)) return decided(412);
    }
    Outcome o;
    o.error = fs.remove_tree(path, o.failures, place);
    o.status = 204;
    return o;
}

struct Transfer {
    const std::string& from;
    const std::string& to;
    bool move = false;
    bool recursive = true;
    bool overwrite = true;
    const Conditionals& cond;
};

// The whole COPY or MOVE, on one pool thread.
Outcome transfer(const content::RootFs& fs, const Transfer& t, content::WalkPlace& place) {
    // MOVE takes a link itself along; COPY copies what it leads to.
    struct stat src;
    if (int err = t.move ? fs.lstat(t.from, src) : fs.stat(t.from, src)) return failed(err);
    const bool collection = S_ISDIR(src.st_mode);
    if (collection && t.recursive && beneath(t.to, t.from)) return decided(403);

    struct stat parent;
    const ResourcePath to_path{t.to, false};
    switch (const int err = fs.stat(to_path.parent().path, parent)) {
        case 0:
            if (!S_ISDIR(parent.st_mode)) return decided(409);
            break;
        case ENOENT:
        case ENOTDIR:
            return decided(409);
        default:
            return failed(err);
    }

    // Two names for one file or tree: clearing the destination would take
    // the source with it, and a link moved onto its own target would be
    // left pointing at itself.
    bool overlap = false;
    if (int err = content::names_overlap(fs, t.from, t.to, t.move, t.move || t.recursive, overlap))
        return failed(err);
    if (overlap) return decided(403);

    struct stat dest;
    bool exists = false;
    if (int err = fs.lstat(t.to, dest); err == 0)
        exists = true;
    else if (err != ENOENT)
        return failed(err);
    if (exists && !t.overwrite) return decided(412);
    // The If-* fields are about the source, as the client saw it.
    if (!change_permitted(t.cond, fs, t.from)) return decided(412);

    Outcome o;
    o.status = exists ? 204 : 201;
    // A file over a file is replaced in one rename; anything else first
    // deletes the destination whole (RFC 4918 9.8.4: an overwritten
    // collection ends with the source's members, never a merge of both).
    const bool replaced_in_place = exists && !collection && !S_ISDIR(dest.st_mode);
    // A transfer that will walk a tree (the destination's, or the source's
    // once the destination is gone) takes its place before it changes
    // anything, so being told to retry never follows a change. A MOVE that
    // walks only when its rename crosses a mount takes it there.
    const bool walks =
        (exists && S_ISDIR(dest.st_mode)) || (collection && t.recursive && (!t.move || exists));
    if (walks && !place.take()) return failed(content::kWalksBusy);
    if (exists && !replaced_in_place) {
        if (int err = fs.remove_tree(t.to, o.failures, place)) return failed(err);
        if (!o.failures.empty()) return o;
    }
    const bool replace = t.overwrite;

    if (t.move) {
        const int err = fs.rename(t.from, t.to, replace);
        if (err == 0) return o;
        if (err == EEXIST) return decided(412);
        // Both parents resolved beneath the root above, so EXDEV here means
        // another file system is mounted in between: copy, then delete.
        if (err != EXDEV) return failed(err);
        if (int copy_err = fs.copy_tree(t.from, t.to, true, replace, o.failures, place))
            return failed(copy_err);
        if (o.failures.empty())
            if (int rm_err = fs.remove_tree(t.from, o.failures, place)) return failed(rm_err);
        return o;
    }
    const int err = fs.copy_tree(t.from, t.to, t.recursive, replace, o.failures, place);
    if (err == EEXIST && !t.overwrite) return decided(412);
    if (err != 0) return failed(err);
    return o;
}

}  // namespace

asio::awaitable<http::Response> handle_mkcol(DavRequest& req) {
    const Conditionals cond = conditionals_from(req.http.fields);
    Outcome o =
        co_await req.pool().run([&] { return make_collection(req.fs(), req.path.path, cond); });
    co_return answer(o, req.errors);
}

asio::awaitable<http::Response> handle_delete(DavRequest& req) {
    // RFC 4918 9.6.1: a collection is deleted as if Depth were infinity, so
    // "0" is taken as well; "1" is not.
    const Depth depth = transfer_depth(req.http);
    if (depth != Depth::zero && depth != Depth::infinity) co_return error_response(400, req.errors);
    // The content root itself stays.
    if (req.path.is_root()) co_return error_response(403, req.errors);
    const Conditionals cond = conditionals_from(req.http.fields);
    Outcome o = co_await req.pool().run([&] {
        content::WalkPlace place;
        return remove_resource(req.fs(), req.path.path, cond, place);
    });
    co_return answer(o, req.errors);
}

asio::awaitable<http::Response> handle_copy_move(DavRequest& req) {
    const bool move = req.method == Method::move;
    const Depth depth = transfer_depth(req.http);
    const bool depth_ok = depth == Depth::infinity || (!move && depth == Depth::zero);
    if (!depth_ok) co_return error_response(400, req.errors);

    const std::string* header = req.http.fields.find("Destination");
    const auto dest_path = header ? uri_path(*header) : std::nullopt;
    if (!dest_path) co_return error_response(400, req.errors);
    PathResult parsed = parse_request_path(*dest_path);
    if (const int* status = std::get_if<int>(&parsed))
        co_return error_response(*status, req.errors);
    const ResourcePath& dest = std::get<ResourcePath>(parsed);

    // The same resource, or a destination whose replacement would take the
    // source with it (the root among them).
    if (dest.path == req.path.path || beneath(req.path.path, dest.path))
        co_return error_response(403, req.errors);

    const std::string* overwrite = req.http.fields.find("Overwrite");
    const Conditionals cond = conditionals_from(req.http.fields);
    const Transfer t{
        req.path.path, dest.path, move, depth == Depth::infinity, !(overwrite && *overwrite == "F"),
        cond};
    const bool dead_properties = req.service.dead_properties();
    Outcome o = co_await req.pool().run([&] {
        content::WalkPlace place;  // held for the properties' copy too
        Outcome done = transfer(req.fs(), t, place);
        // A rename took them along; a copy makes new files.
        if (dead_properties && !move && (done.status == 201 || done.status == 204))
            copy_dead_properties(req.fs(), t.from, t.to, t.recursive);
        return done;
    });
    co_return answer(o, req.errors);
}

}  // namespace orvi::webdav
