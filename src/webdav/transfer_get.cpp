// GET and HEAD: a file with its validators, conditionals and byte ranges.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "content/atime_rule.hpp"
#include "content/readable_file.hpp"
#include "http/http_date.hpp"
#include "http/media_types.hpp"
#include "webdav/conditional.hpp"
#include "webdav/etag.hpp"
#include "webdav/range.hpp"
#include "webdav/transfer.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kBoundary = "BOUNDARY";
constexpr std::string_view kMultipartType = "multipart/byteranges; boundary=BOUNDARY";
// A multipart body is read in blocks this large: one pool hop per block.
constexpr std::size_t kReadBlock = 512 * 1024;
// A GET of a file up to this size reads it when it opens it, which saves
// the hop that sending from the descriptor would take.
constexpr std::uint64_t kInlineLimit = 64 * 1024;

struct OpenedFile {
    int error = 0;
    // Opened from the kernel's caches on the connection's thread.
    bool from_caches = false;
    // For a regular file: its contents when small, else its descriptor.
    std::shared_ptr<content::Fd> fd;
    std::optional<std::string> contents;
    struct stat st {};
};

OpenedFile opened(content::ReadableFile file) {
    OpenedFile out;
    out.error = file.error;
    out.st = file.st;
    out.contents = std::move(file.contents);
    if (file.fd) out.fd = std::make_shared<content::Fd>(std::move(file.fd));
    return out;
}

// A GET reads the file in the hop that opens it; HEAD reads nothing.
std::optional<std::uint64_t> read_limit(Method method) {
    return method == Method::get ? std::optional(kInlineLimit) : std::nullopt;
}

// The file opened on this thread when the kernel's caches hold all of it,
// else on the pool (whatever the first try left open is closed there too).
asio::awaitable<OpenedFile> open_for_read(DavRequest& req) {
    const auto limit = read_limit(req.method);
    content::ReadableFile quick =
        content::open_readable(req.fs(), req.path.path, limit, content::Wait::never, true);
    // A name the caches know to be missing is answered at once too.
    if (quick.error && content::settled_from_caches(quick)) co_return opened(std::move(quick));
    if (!quick.error && quick.access_time_owed && quick.contents) {
        // The answer does not wait for the access time the read owes.
        req.pool().post(
            [fd = std::move(quick.fd)]() mutable { content::settle_access_time(std::move(fd)); });
        quick.access_time_owed = false;
    }
    if (!quick.error && !quick.access_time_owed) {
        OpenedFile file = opened(std::move(quick));
        file.from_caches = true;
        // Until the pool has learnt the mount's access-time rule, every
        // file counts as one whose sending writes the access time.
        if (file.fd && !content::atime_rule_known(file.st.st_dev)) {
            req.pool().post(
                [fd = file.fd, st = file.st] { content::learn_atime_rule(fd->get(), st); });
        }
        co_return file;
    }
    co_return co_await req.pool().run([&] {
        quick = {};
        return opened(
            content::open_readable(req.fs(), req.path.path, limit, content::Wait::allowed));
    });
}

// A stretch of the multipart body: literal text, or bytes of the file.
struct Segment {
    std::string text;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // of the file bytes; text segments use text.size()
    std::uint64_t size() const noexcept { return text.empty() ? length : text.size(); }
};

// multipart/byteranges, read from the file in large blocks on the pool.
class MultipartSource final : public http::BodySource {
public:
    MultipartSource(std::shared_ptr<content::Fd> file, http::BlockingPool& pool,
                    std::vector<Segment> segments, std::uint64_t total)
        : file_(std::move(file)),
          pool_(pool),
          segments_(std::move(segments)),
          buffer_(std::size_t(std::min<std::uint64_t>(total, kReadBlock)), '\0') {}

    asio::awaitable<std::span<const char>> next(http::error_code& ec) override {
        if (index_ == segments_.size()) co_return std::span<const char>{};
        std::size_t used = 0;
        const int error = co_await pool_.run([&] { return fill(used); });
        if (error) {
            ec = http::error_code(error, boost::system::system_category());
            co_return std::span<const char>{};
        }
        co_return std::span<const char>(buffer_.data(), used);
    }

private:
    // Fills the buffer from the current position; an errno value on failure.
    int fill(std::size_t& used) {
        while (used < buffer_.size() && index_ < segments_.size()) {
            const Segment& seg = segments_[index_];
            const std::size_t room = buffer_.size() - used;
            const std::size_t want = std::size_t(std::min<std::uint64_t>(seg.size() - pos_, room));
            if (!seg.text.empty()) {
                std::memcpy(buffer_.data() + used, seg.text.data() + pos_, want);
            } else {
                ssize_t n =
                    ::pread(file_->get(), buffer_.data() + used, want, off_t(seg.offset + pos_));
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno;
                if (n == 0) return EIO;  // the file shrank after its length was sent
                used += std::size_t(n);
                pos_ += std::uint64_t(n);
                if (pos_ == seg.size()) ++index_, pos_ = 0;
                continue;
            }
            used += want;
            pos_ += want;
            if (pos_ == seg.size()) ++index_, pos_ = 0;
        }
        return 0;
    }

    std::shared_ptr<content::Fd> file_;
    http::BlockingPool& pool_;
    std::vector<Segment> segments_;
    std::string buffer_;
    std::size_t index_ = 0;
    std::uint64_t pos_ = 0;  // within segments_[index_]
};

void add_validators(http::Response& res, const struct stat& st) {
    std::string modified;
    http::append_http_date(modified, st.st_mtime);  // without gmtime_r's lock
    res.fields.add("last-modified", std::move(modified));
    res.fields.add("etag", etag_header(st));
}

std::string content_range(const ByteRange& r, std::uint64_t length) {
    return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" +
           std::to_string(length);
}

http::Response multipart_response(DavRequest& req, const OpenedFile& file, std::string_view type,
                                  const std::vector<ByteRange>& ranges) {
    const auto length = std::uint64_t(file.st.st_size);
    std::vector<Segment> segments;
    segments.reserve(ranges.size() * 2 + 1);
    std::uint64_t total = 0;
    for (const auto& r : ranges) {
        Segment head;
        head.text.append("\n--").append(kBoundary).append("\n");
        head.text.append("Content-Range: ").append(content_range(r, length)).append("\n");
        head.text.append("Content-Type: ").append(type).append("\n\n");
        total += head.text.size() + r.size();
        segments.push_back(std::move(head));
        segments.push_back(Segment{{}, r.first, r.size()});
    }
    Segment tail;
    tail.text.append("\n--").append(kBoundary).append("--\n");
    total += tail.text.size();
    segments.push_back(std::move(tail));

    http::Response res;
    res.status = 206;
    res.fields.add("content-type", std::string(kMultipartType));
    if (!file.contents) {
        res.body = http::StreamBody{
            std::make_shared<MultipartSource>(file.fd, req.pool(), std::move(segments), total),
            total};
        return res;
    }
    std::string body;
    body.reserve(std::size_t(total));
    for (const auto& seg : segments) {
        if (seg.text.empty()) {
            body.append(*file.contents, std::size_t(seg.offset), std::size_t(seg.length));
        } else {
            body += seg.text;
        }
    }
    res.body = std::move(body);
    return res;
}

http::Body file_body(DavRequest& req, OpenedFile& file, std::uint64_t offset,
                     std::uint64_t length) {
    if (file.contents) {
        if (offset == 0 && length == file.contents->size()) return std::move(*file.contents);
        return file.contents->substr(std::size_t(offset), std::size_t(length));
    }
    if (length == 0) return std::string{};
    // Sending from the connection's thread must not write the access time.
    const bool cached_send =
        file.from_caches && !content::read_would_write_atime(file.st, std::time(nullptr));
    return http::FileBody{req.pool().released_here(file.fd),
                          file.fd->get(),
                          offset,
                          length,
                          &req.pool(),
                          cached_send};
}

http::Response send_regular_file(DavRequest& req, OpenedFile& file) {
    const bool get = req.method == Method::get;
    const auto length = std::uint64_t(file.st.st_size);
    const Validators current{entity_tag(file.st), file.st.st_mtime};
    const auto& fields = req.http.fields;

    switch (evaluate_preconditions(conditionals_from(fields), &current, true)) {
        case Precondition::failed:
            return error_response(412, req.errors);
        case Precondition::not_modified: {
            // RFC 7232 4.1: a 304 carries the validators a 200 would have had.
            http::Response res = http::empty_response(304);
            add_validators(res, file.st);
            // RFC 9111 4.3.4: a cache replaces the stored response's fields
            // with those of the 304, so a plain policy here would unsandbox
            // the file's cached copy.
            res.untrusted_content = true;
            return res;
        }
        case Precondition::proceed:
            break;
    }

    const std::string_view type = http::media_type_for(req.path.path);
    const std::string* range = get ? fields.find("range") : nullptr;
    RangePlan plan;
    if (range) {
        // RFC 7233 3.2: when If-Range fails, the whole representation is sent.
        const std::string* if_range = fields.find("if-range");
        if (!if_range || if_range_holds(*if_range, current)) plan = plan_ranges(*range, length);
    }

    http::Response res;
    switch (plan.kind) {
        case RangePlan::Kind::unsatisfiable:
            res = error_response(416, req.errors);
            res.fields.add("content-range", "bytes */" + std::to_string(length));
            return res;
        case RangePlan::Kind::partial:
            if (plan.ranges.size() > 1) {
                res = multipart_response(req, file, type, plan.ranges);
            } else {
                const ByteRange& r = plan.ranges.front();
                res.status = 206;
                res.fields.add("content-type", std::string(type));
                res.fields.add("content-range", content_range(r, length));
                res.body = file_body(req, file, r.first, r.size());
            }
            break;
        case RangePlan::Kind::full:
            res.status = 200;
            res.fields.add("content-type", std::string(type));
            // HEAD: the length is framed, no bytes are read.
            res.body = get ? file_body(req, file, 0, length) : http::StreamBody{nullptr, length};
            break;
    }
    add_validators(res, file.st);
    res.fields.add("accept-ranges", "bytes");
    // The file's own bytes (for HEAD, its fields, which RFC 9111 4.3.5 lets
    // a cache apply to a stored GET answer). 412 and 416 above carry none
    // of the file and update no stored copy: they stay as every error.
    res.untrusted_content = true;
    return res;
}

}  // namespace

asio::awaitable<http::Response> handle_get_head(DavRequest& req) {
    // Some clients probe this path before they talk WebDAV; answered whether
    // or not such a directory exists.
    if (req.method == Method::get && req.path.collection && req.path.path == "/remote.php/webdav") {
        http::Response res = http::empty_response(200);
        res.fields.add("accept-ranges", "bytes");
        co_return res;
    }

    OpenedFile file = co_await open_for_read(req);
    if (file.error) co_return errno_response(file.error, req.errors);

    if (S_ISDIR(file.st.st_mode)) {
        if (!req.path.collection) {
            http::Response res = http::empty_response(302);
            res.fields.add("location", href_for(req.path.path, true));
            co_return res;
        }
        // No directory index: the answer closes the connection.
        co_return error_response(405, req.errors, true);
    }
    if (!S_ISREG(file.st.st_mode) || (!file.fd && !file.contents))
        co_return error_response(405, req.errors);
    co_return send_regular_file(req, file);
}

}  // namespace orvi::webdav
