// PUT and PATCH: request bodies streamed into files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <cerrno>
#include <charconv>
#include <exception>

#include "webdav/conditional.hpp"
#include "webdav/etag.hpp"
#include "webdav/range.hpp"
#include "webdav/transfer.hpp"
#include "webdav/upload_file.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// Body bytes move in blocks this large: one pool hop writes one block while
// the next is read from the socket. Two blocks per upload bound its memory.
constexpr std::size_t kWriteBlock = 1024 * 1024;
// A PUT body announced as no longer than this is read before the disk is
// touched, so that checks, writing and naming take a single hop.
constexpr std::uint64_t kSmallBody = 64 * 1024;

constexpr std::string_view kPartialUpdateType = "application/x-sabredav-partialupdate";

// --- request fields ---

std::optional<std::uint64_t> parse_decimal(std::string_view s) noexcept {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

struct ExpectedLength {
    bool valid = true;
    std::optional<std::uint64_t> value;
};

// Content-Length (every occurrence, and every element of a list, carrying the
// same number), else X-Expected-Entity-Length, which some clients send with a
// chunked body.
ExpectedLength expected_length(const http::Fields& fields) {
    ExpectedLength out;
    for (std::string_view field : fields.find_all("content-length")) {
        while (!field.empty()) {
            auto comma = field.find(',');
            auto n = parse_decimal(field.substr(0, comma));
            if (!n || (out.value && *out.value != *n)) return {false, {}};
            out.value = n;
            field = comma == std::string_view::npos ? std::string_view{} : field.substr(comma + 1);
        }
    }
    if (out.value) return out;
    if (const std::string* x = fields.find("x-expected-entity-length")) {
        out.value = parse_decimal(*x);
        out.valid = out.value.has_value();
    }
    return out;
}

std::optional<std::string> oc_checksum(const http::Fields& fields) {
    if (const std::string* v = fields.find("oc-checksum")) return *v;
    return std::nullopt;
}

// --- streaming the body ---

struct Filled {
    std::size_t used = 0;
    bool ended = false;
    bool failed = false;
};

// Reads until the buffer is full or the body ends.
asio::awaitable<Filled> fill(http::BodyReader& body, std::span<char> buf) {
    Filled out;
    while (out.used < buf.size()) {
        http::error_code ec;
        const std::size_t n = co_await body.read_some(buf.subspan(out.used), ec);
        if (ec) {
            out.failed = true;
            co_return out;
        }
        out.used += n;
        if (n == 0 || body.done()) {
            out.ended = true;
            break;
        }
    }
    co_return out;
}

struct Pumped {
    std::uint64_t bytes = 0;   // written
    bool read_failed = false;  // the client went away, or sent a short body
    bool too_long = false;     // more than `limit` bytes
    int write_error = 0;
};

// Streams the body to write(block, offset, last) on the pool, reading block
// N+1 while block N is written; at most `limit` bytes are taken. `last` marks
// the final block, so the caller can finish its work in the same hop.
template <typename Write>
asio::awaitable<Pumped> pump_body(http::BodyReader& body, http::BlockingPool& pool,
                                  std::uint64_t limit, Write write) {
    using namespace asio::experimental::awaitable_operators;
    // A short body announced by Content-Length needs no full-size block.
    std::size_t block_size = kWriteBlock;
    if (auto n = body.content_length())
        block_size = std::size_t(std::clamp<std::uint64_t>(*n, 1, kWriteBlock));
    auto front = std::make_unique_for_overwrite<char[]>(block_size);
    std::unique_ptr<char[]> back;
    Pumped out;
    Filled f = co_await fill(body, {front.get(), block_size});
    for (;;) {
        if (f.failed) {
            out.read_failed = true;
            break;
        }
        std::size_t n = f.used;
        if (out.bytes + n > limit) {
            out.too_long = true;
            n = std::size_t(limit - out.bytes);
        }
        if (n == 0) break;
        std::span<const char> block(front.get(), n);
        const std::uint64_t offset = out.bytes;
        const bool last = f.ended || out.too_long;
        auto write_block = [&]() { return write(block, offset, last); };
        int error = 0;
        if (last) {
            error = co_await pool.run(write_block);
        } else {
            if (!back) back = std::make_unique_for_overwrite<char[]>(block_size);
            auto [e, next] =
                co_await (pool.run(write_block) && fill(body, {back.get(), block_size}));
            error = e;
            f = next;
        }
        if (error) {
            out.write_error = error;
            break;
        }
        out.bytes += n;
        if (last) break;
        std::swap(front, back);
    }
    co_return out;
}

http::Response write_failure(int error, const ErrorContext& ctx) {
    // RFC 4918 11.5: 507, the server cannot store the representation.
    if (error == ENOSPC || error == EDQUOT) return error_response(507, ctx, true);
    return errno_response(error, ctx);
}

http::Response with_etag(int status, const struct stat& st) {
    http::Response res = http::empty_response(status);
    res.fields.add("etag", etag_header(st));
    return res;
}

// --- PUT ---

struct PreparedPut {
    int error = 0;
    int status = 0;  // a decision of the handler (405, 412) when not 0
    bool replaces = false;
    mode_t mode = 0;  // of the replaced file
};

// One hop: the parent, what the name holds now, the preconditions, and the
// file the body goes into.
PreparedPut prepare_put(const RootFs& fs, const ResourcePath& path, const Conditionals& cond,
                        UploadFile& file) {
    PreparedPut out;
    Fd parent;
    std::string leaf;
    if ((out.error = fs.open_parent(path.path, parent, leaf))) return out;

    const ReplacedName replaced = inspect_replaced(fs, path.path, parent.get(), leaf);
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
    out.mode = st.st_mode & 0777;
    out.error = file.create(std::move(parent), std::move(leaf));
    return out;
}

struct Committed {
    int error = 0;
    struct stat st {};
};

// The status for the answer's ETag, then the name; the descriptors close.
// `mode` is set when a file is replaced: it keeps its permission bits.
Committed commit_upload(UploadFile& file, std::optional<mode_t> mode) {
    Committed c;
    if (::fstat(file.fd(), &c.st) != 0) c.error = errno;
    if (!c.error) c.error = file.commit(mode, mode.has_value());
    if (!c.error) file.close();
    return c;
}

asio::awaitable<http::Response> upload(DavRequest& req, UploadFile& file,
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
            write_error = write_all_at(file.fd(), *small, 0);
            if (!write_error) done = commit_upload(file, mode);
        }
        return out;
    });
    if (prep.status) co_return error_response(prep.status, req.errors);
    // RFC 4918 9.7.1: a missing parent collection is a conflict, not a 404.
    if (prep.error == ENOENT || prep.error == ENOTDIR) co_return error_response(409, req.errors);
    if (prep.error) co_return write_failure(prep.error, req.errors);
    if (write_error) co_return write_failure(write_error, req.errors);

    if (!small) {
        const int fd = file.fd();
        Pumped p = co_await pump_body(
            body, req.pool(), UINT64_MAX,
            [&](std::span<const char> block, std::uint64_t offset, bool last) {
                const int error = write_all_at(fd, block, offset);
                // Complete: named in this same hop.
                if (!error && last && (!expected || offset + block.size() == *expected))
                    done = commit_upload(file, mode);
                return error;
            });
        if (p.read_failed) co_return error_response(400, req.errors, true);
        if (p.write_error) co_return write_failure(p.write_error, req.errors);
        // A chunked body that ended before its announced length is incomplete.
        if (expected && p.bytes != *expected) co_return error_response(400, req.errors, true);
        // An empty chunked body leaves the naming to a hop of its own.
        if (!done) done = co_await req.pool().run([&] { return commit_upload(file, mode); });
    }
    if (done->error) co_return write_failure(done->error, req.errors);
    co_return with_etag(prep.replaces ? 204 : 201, done->st);
}

// --- PATCH ---

struct PreparedPatch {
    int error = 0;
    int status = 0;
    Fd fd;
    std::uint64_t offset = 0;
};

PreparedPatch prepare_patch(const RootFs& fs, std::string_view rel, const UpdateRange& range,
                            std::optional<std::uint64_t> expected, const Conditionals& cond) {
    PreparedPatch out;
    struct stat st;
    if ((out.error = fs.stat(rel, st))) return out;
    if (!S_ISREG(st.st_mode)) {
        out.status = 405;
        return out;
    }
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, open must not wait.
    if ((out.error = fs.open(rel, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0, out.fd)))
        return out;
    if (::fstat(out.fd.get(), &st) != 0) {
        out.error = errno;
        return out;
    }
    const Validators current{entity_tag(st), st.st_mtime};
    if (evaluate_preconditions(cond, &current, false) != Precondition::proceed) {
        out.status = 412;
        return out;
    }
    const auto size = std::uint64_t(st.st_size);
    switch (range.kind) {
        case UpdateRange::Kind::append:
            out.offset = size;
            return out;
        case UpdateRange::Kind::suffix:
            if (range.last > size) break;
            out.offset = size - range.last;
            return out;
        case UpdateRange::Kind::from_to:
            if (expected && *expected != range.last - range.first + 1) break;
            [[fallthrough]];
        case UpdateRange::Kind::from:
            if (range.first > size) break;  // no holes: the start must lie within the file
            out.offset = range.first;
            return out;
    }
    out.status = 416;
    return out;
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
    // Read and kept with the request; nothing here verifies or stores it.
    [[maybe_unused]] const std::optional<std::string> checksum = oc_checksum(req.http.fields);

    UploadFile file;
    http::Response res;
    std::exception_ptr failure;
    try {
        res = co_await upload(req, file, expected.value);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever went wrong, the old file stays and the new one goes; closing
    // a large unnamed file frees its blocks, so this too runs on the pool.
    if (file.active()) co_await req.pool().run([&] { file.discard(); });
    if (failure) std::rethrow_exception(failure);
    co_return res;
}

asio::awaitable<http::Response> handle_patch(DavRequest& req) {
    const std::string* type = req.http.fields.find("content-type");
    if (!type || *type != kPartialUpdateType) co_return error_response(415, req.errors);
    const std::string* range_field = req.http.fields.find("x-update-range");
    std::optional<UpdateRange> range;
    if (range_field) range = parse_update_range(*range_field);
    if (!range) co_return error_response(400, req.errors);
    const ExpectedLength expected = expected_length(req.http.fields);
    if (!expected.valid) co_return error_response(400, req.errors);
    [[maybe_unused]] const std::optional<std::string> checksum = oc_checksum(req.http.fields);

    const Conditionals cond = conditionals_from(req.http.fields);
    PreparedPatch prep = co_await req.pool().run(
        [&] { return prepare_patch(req.fs(), req.path.path, *range, expected.value, cond); });
    if (prep.status) co_return error_response(prep.status, req.errors);
    if (prep.error) co_return errno_response(prep.error, req.errors);

    // A closed range takes exactly its own length; the other forms extend
    // as far as the body goes.
    const std::uint64_t limit = range->kind == UpdateRange::Kind::from_to
                                    ? range->last - range->first + 1
                                    : UINT64_MAX - prep.offset;
    const int fd = prep.fd.get();
    const std::uint64_t base = prep.offset;
    // The status for the answer's ETag, then the descriptor closes.
    auto finish = [&] {
        Committed c;
        if (::fstat(fd, &c.st) != 0) c.error = errno;
        prep.fd = Fd();
        return c;
    };
    std::optional<Committed> done;
    Pumped p =
        co_await pump_body(*req.http.body, req.pool(), limit,
                           [&](std::span<const char> block, std::uint64_t offset, bool last) {
                               const int error = write_all_at(fd, block, base + offset);
                               if (last) done = finish();
                               return error;
                           });
    if (!done) done = co_await req.pool().run(finish);
    if (p.read_failed) co_return error_response(400, req.errors, true);
    if (p.write_error) co_return write_failure(p.write_error, req.errors);
    if (p.too_long) co_return error_response(416, req.errors, true);
    if (done->error) co_return errno_response(done->error, req.errors);
    co_return with_etag(204, done->st);
}

}  // namespace orvi::webdav
