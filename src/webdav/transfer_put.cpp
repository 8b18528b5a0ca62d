// PUT: request bodies streamed into a new file that replaces the old one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "content/regular_names.hpp"
#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "http/body_pump.hpp"
#include "http/upload_file_scope.hpp"
#include "webdav/conditional.hpp"
#include "webdav/etag.hpp"
#include "webdav/transfer.hpp"
#include "webdav/upload_common.hpp"

namespace orvi::webdav {

using http::fill;
using http::Filled;
using http::pump_body;
using http::Pumped;

namespace asio = boost::asio;

namespace {

// A PUT body announced as no longer than this is read before the disk is
// touched, so that checks, writing and naming take a single hop.
constexpr std::uint64_t kSmallBody = 64 * 1024;

// --- PUT ---

struct PreparedPut {
    int error = 0;
    int status = 0;  // a decision of the handler (405, 412) when not 0
    bool replaces = false;
    bool dangling = false;  // the name holds a link that leads nowhere
    mode_t mode = 0;        // of the replaced file
};

// One hop: the parent, what the name holds now, the preconditions, and the
// file the body goes into.
PreparedPut prepare_put(const content::RootFs& fs, const ResourcePath& path,
                        const Conditionals& cond, content::UploadFile& file) {
    PreparedPut out;
    content::Fd parent;
    std::string leaf;
    if ((out.error = fs.open_parent(path.path, parent, leaf))) return out;

    const content::ReplacedName replaced =
        content::inspect_replaced(fs, path.path, parent.get(), leaf);
    if ((out.error = replaced.error)) return out;
    const bool exists = replaced.exists;
    const struct stat& st = replaced.st;
    // RFC 4918 9.7.2: a PUT to a collection is refused with 405.
    if (exists && !S_ISREG(st.st_mode)) {
        out.status = 405;
        return out;
    }
    const Validators current{exists ? entity_tag(st) : std::string{}, exists ? st.st_mtime : 0};
    if (evaluate_preconditions(cond, exists ? &current : nullptr, false) != Precondition::proceed) {
        out.status = 412;
        return out;
    }
    out.replaces = exists;
    out.dangling = replaced.dangling;
    out.mode = st.st_mode & 0777;
    out.error = file.create(fs.durability(), std::move(parent), std::move(leaf));
    return out;
}

struct Committed {
    int error = 0;
    int status = 0;  // 412: a precondition failed at the commit
    struct stat st {};
};

// The status for the answer's ETag, then the name; the descriptors close.
// `mode` is set when a file is replaced: it keeps its permission bits. A
// conditional PUT is judged again against what the name holds at the
// commit, and one with If-None-Match "*" only takes a free name (a link
// that leads nowhere is replaced, as long as it still does).
Committed commit_upload(const content::RootFs& fs, const ResourcePath& path,
                        const Conditionals& cond, const PreparedPut& prep,
                        content::UploadFile& file, std::optional<mode_t> mode) {
    Committed c;
    if (::fstat(file.fd(), &c.st) != 0) c.error = errno;
    content::CommitCheck check;
    if (cond.any())
        check = [&] {
            const content::ReplacedName now =
                content::inspect_replaced(fs, path.path, file.parent_fd(), file.leaf());
            if (now.error || (now.exists && !S_ISREG(now.st.st_mode))) return false;
            return http::change_permitted(cond, now.exists ? &now.st : nullptr);
        };
    const bool create_only = http::only_if_absent(cond) && !prep.dangling;
    if (!c.error)
        c.error =
            create_only ? file.commit_new(mode, check) : file.commit(mode, mode.has_value(), check);
    if (c.error == content::kCheckRefused || (create_only && c.error == EEXIST)) c.status = 412;
    if (!c.error) file.close();
    return c;
}

asio::awaitable<http::Response> upload(DavRequest& req, content::UploadFile& file,
                                       std::optional<std::uint64_t> expected) {
    const Conditionals cond = conditionals_from(req.http.fields);
    http::BodyReader& body = *req.http.body;

    std::optional<std::string> small;
    if (auto n = body.content_length(); n && *n <= kSmallBody) {
        small.emplace(std::size_t(*n), '\0');
        Filled f = co_await fill(body, *small);
        if (f.failed || f.used != small->size()) co_return error_response(400, req.errors, true);
    }

    std::optional<mode_t> mode;
    std::optional<Committed> done;
    int write_error = 0;
    const PreparedPut prep = co_await req.pool().run([&] {
        PreparedPut out = prepare_put(req.fs(), req.path, cond, file);
        if (out.replaces) mode = out.mode;  // a replaced file keeps its permission bits
        if (small && !out.status && !out.error) {
            write_error = content::write_all_at(file.fd(), *small, 0);
            if (!write_error) done = commit_upload(req.fs(), req.path, cond, out, file, mode);
        }
        return out;
    });
    if (prep.status) co_return error_response(prep.status, req.errors);
    // RFC 4918 9.7.1: a missing parent collection is a conflict, not a 404.
    if (prep.error == ENOENT || prep.error == ENOTDIR) co_return error_response(409, req.errors);
    if (prep.error) co_return errno_response(prep.error, req.errors);
    if (write_error) co_return errno_response(write_error, req.errors);

    if (!small) {
        const int fd = file.fd();
        Pumped p = co_await pump_body(
            body, req.pool(), UINT64_MAX,
            [&](std::span<const char> block, std::uint64_t offset, bool last) {
                const int error = content::write_all_at(fd, block, offset);
                if (!error) req.fs().durability().start_writeback(fd, offset, block.size());
                // Complete: named in this same hop.
                if (!error && last && (!expected || offset + block.size() == *expected))
                    done = commit_upload(req.fs(), req.path, cond, prep, file, mode);
                return error;
            });
        if (p.read_failed) co_return error_response(400, req.errors, true);
        if (p.write_error) co_return errno_response(p.write_error, req.errors);
        // A chunked body that ended before its announced length is incomplete.
        if (expected && p.bytes != *expected) co_return error_response(400, req.errors, true);
        // An empty chunked body leaves the naming to a hop of its own.
        if (!done)
            done = co_await req.pool().run(
                [&] { return commit_upload(req.fs(), req.path, cond, prep, file, mode); });
    }
    if (done->status) co_return error_response(done->status, req.errors);
    if (done->error) co_return errno_response(done->error, req.errors);
    // The name now leads to this regular file: a read of it on this thread
    // (the connection's) opens it at once, as after a first read, instead of
    // looking at it first. The open still checks that it is this file.
    content::remember_regular(req.fs().root(), req.path.path, content::id_of(done->st));
    co_return with_etag(prep.replaces ? 204 : 201, done->st);
}

}  // namespace

asio::awaitable<http::Response> handle_put(DavRequest& req) {
    // A trailing "/" names a collection, which a PUT cannot create.
    if (req.path.is_root() || req.path.collection) co_return error_response(405, req.errors);
    // RFC 7231 4.3.4: a partial PUT must be refused, or the fragment would
    // replace the whole file.
    if (req.http.fields.contains("content-range")) co_return error_response(400, req.errors);
    const ExpectedLength expected = expected_length(req.http.fields);
    if (!expected.valid) co_return error_response(400, req.errors);

    co_return co_await http::with_upload_file<content::UploadFile>(
        req.pool(), [&](content::UploadFile& file) { return upload(req, file, expected.value); });
}

}  // namespace orvi::webdav
