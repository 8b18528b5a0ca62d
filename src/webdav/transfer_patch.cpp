// PATCH: partial updates of a file (X-Update-Range). The body is staged
// whole before the file is touched, so a body that is cut off, longer than
// its range, or refused for any other reason leaves the file as it was.
#include <boost/asio/awaitable.hpp>

#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "http/body_pump.hpp"
#include "http/upload_file_scope.hpp"
#include "webdav/conditional.hpp"
#include "webdav/patch_apply.hpp"
#include "webdav/range.hpp"
#include "webdav/transfer.hpp"
#include "webdav/upload_common.hpp"

namespace orvi::webdav {

using http::fill;
using http::Filled;
using http::pump_body;
using http::Pumped;

namespace asio = boost::asio;

namespace {

constexpr std::string_view kPartialUpdateType = "application/x-sabredav-partialupdate";
// A body up to this long is staged in memory; a longer one in a file beside
// the target, whose space comes from the same file system.
constexpr std::size_t kStagedInMemory = 64 * 1024;

struct Staged {
    std::string memory;    // the body, unless in_file
    bool in_file = false;  // the body is in the staging file
    std::uint64_t size = 0;
    bool read_failed = false;  // the client went away, or sent a short body
    bool too_long = false;     // more than the limit
    int error = 0;             // creating or writing the staging file
};

// Reads the whole body, at most `limit` bytes of it (and then at most a block
// more, to notice the excess), into memory or into `file`.
asio::awaitable<Staged> stage_body(DavRequest& req, std::uint64_t limit,
                                   content::UploadFile& file) {
    http::BodyReader& body = *req.http.body;
    const std::optional<std::uint64_t> announced = body.content_length();
    Staged out;
    if (!announced || *announced <= kStagedInMemory) {
        out.memory.resize(announced ? std::size_t(*announced) : kStagedInMemory);
        const Filled f = co_await fill(body, out.memory);
        if (f.failed || (announced && f.used != *announced)) {
            out.read_failed = true;
            co_return out;
        }
        out.memory.resize(f.used);
        out.size = f.used;
        if (out.size > limit) {
            out.too_long = true;
            co_return out;
        }
        // A chunked body that filled the buffer may go on.
        if (announced || f.ended) co_return out;
    }

    out.in_file = true;
    const std::uint64_t head = out.size;
    out.error = co_await req.pool().run([&] {
        content::Fd parent;
        std::string leaf;
        if (int e = req.fs().open_parent(req.path.path, parent, leaf)) return e;
        if (int e = file.create(req.fs().durability(), std::move(parent), std::move(leaf), true))
            return e;
        return content::write_all_at(file.fd(), out.memory, 0);
    });
    out.memory = std::string();
    if (out.error) co_return out;
    const int fd = file.fd();
    const Pumped p =
        co_await pump_body(body, req.pool(), limit - head,
                           [fd, head](std::span<const char> block, std::uint64_t offset, bool) {
                               return content::write_all_at(fd, block, head + offset);
                           });
    out.size = head + p.bytes;
    out.read_failed = p.read_failed;
    out.too_long = p.too_long;
    out.error = p.write_error;
    co_return out;
}

asio::awaitable<http::Response> patch(DavRequest& req, const UpdateRange& range,
                                      std::optional<std::uint64_t> expected,
                                      content::UploadFile& staging) {
    const Conditionals cond = conditionals_from(req.http.fields);
    // What can be refused before the body is read is refused first; the
    // answer then comes before a 100-continue client sends its body.
    struct Checked {
        int error = 0;
        int status = 0;
        std::uint64_t offset = 0;
    };
    const Checked first = co_await req.pool().run([&] {
        const PatchTarget t = open_patch_target(req.fs(), req.path.path, range, expected, cond);
        return Checked{t.error, t.status, t.offset};
    });
    if (first.status) co_return error_response(first.status, req.errors);
    if (first.error) co_return errno_response(first.error, req.errors);

    // A closed range takes exactly its own length; the other forms extend
    // as far as the body goes.
    const bool closed = range.kind == UpdateRange::Kind::from_to;
    const std::uint64_t range_length = closed ? range.last - range.first + 1 : 0;
    const std::uint64_t limit = closed ? range_length : UINT64_MAX - first.offset;
    const Staged body = co_await stage_body(req, limit, staging);
    if (body.read_failed) co_return error_response(400, req.errors, true);
    if (body.error) co_return errno_response(body.error, req.errors);
    if (body.too_long) co_return error_response(416, req.errors, true);
    // A chunked body that ended before its announced length is incomplete.
    if (expected && body.size != *expected) co_return error_response(400, req.errors, true);
    if (closed && body.size != range_length) co_return error_response(416, req.errors);

    const AppliedPatch done = co_await req.pool().run([&] {
        StagedBody staged{body.memory, -1, body.size};
        if (body.in_file) staged = {{}, staging.fd(), body.size};
        AppliedPatch applied = apply_patch(req.fs(), req.path.path, range, cond, staged);
        staging.discard();
        return applied;
    });
    if (done.status) co_return error_response(done.status, req.errors);
    if (done.error) co_return errno_response(done.error, req.errors);
    co_return with_etag(204, done.st);
}

}  // namespace

asio::awaitable<http::Response> handle_patch(DavRequest& req) {
    const std::string* type = req.http.fields.find("content-type");
    if (!type || *type != kPartialUpdateType) co_return error_response(415, req.errors);
    const std::string* range_field = req.http.fields.find("x-update-range");
    std::optional<UpdateRange> range;
    if (range_field) range = parse_update_range(*range_field);
    if (!range) co_return error_response(400, req.errors);
    const ExpectedLength expected = expected_length(req.http.fields);
    if (!expected.valid) co_return error_response(400, req.errors);

    // The body is staged in a file of its own until it is complete.
    co_return co_await http::with_upload_file<content::UploadFile>(
        req.pool(),
        [&](content::UploadFile& staging) { return patch(req, *range, expected.value, staging); });
}

}  // namespace orvi::webdav
