// GET /api/file: one file's bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "content/readable_file.hpp"
#include "fileapi/file_api.hpp"
#include "http/entity_tag.hpp"

namespace orvi::fileapi {

namespace {

struct Opened : Outcome {
    std::shared_ptr<content::Fd> fd;
    std::uint64_t size = 0;
    std::optional<std::string> bytes;  // the whole file, when small
    std::string etag;                  // of the file opened, as WebDAV gives it
};

constexpr auto refuse = &refused<Opened>;

Opened check_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return refuse(400, "Not a file");
    if (std::uint64_t(st.st_size) > kReadLimit) return refuse(413, "File too large");
    return {};
}

Opened opened_file(content::ReadableFile file) {
    Opened out;
    if ((out.error = file.error)) return out;
    if (Opened refusal = check_file(file.st); refusal.status) return refusal;
    out.size = std::uint64_t(file.st.st_size);
    out.etag = http::etag_header(file.st);
    out.bytes = std::move(file.contents);
    if (file.fd) out.fd = std::make_shared<content::Fd>(std::move(file.fd));
    return out;
}

}  // namespace

boost::asio::awaitable<content::ReadableFile> FileApi::open_to_send(
    const std::string& rel, std::optional<std::uint64_t> read_limit) {
    content::ReadableFile file = content::open_readable(fs_, rel, read_limit, content::Wait::never);
    if (!content::settled_from_caches(file)) {
        file = co_await pool_.run([&] {
            file = {};  // closes what the first try opened, on the pool
            return content::open_readable(fs_, rel, read_limit, content::Wait::allowed);
        });
    }
    co_return file;
}

boost::asio::awaitable<http::Response> FileApi::read(const ContentPath& file) {
    const std::string rel = file.resource();
    // Answered on this thread when the kernel's caches hold the whole file,
    // else on the pool.
    Opened opened = opened_file(co_await open_to_send(rel, kReadInline));
    if (opened.failed()) co_return failure_response(opened);

    http::Response res;
    res.fields.add("content-type", "text/plain; charset=utf-8");
    // The tag a save names in If-Match to replace exactly these bytes.
    res.fields.add("etag", std::move(opened.etag));
    // Sent as text; nosniff keeps a browser from taking it for a page, and
    // the sandbox holds should one be opened as one anyway.
    res.untrusted_content = true;
    if (opened.bytes) {
        res.body = std::move(*opened.bytes);
    } else {
        const int fd = opened.fd->get();
        res.body =
            http::FileBody{pool_.released_here(std::move(opened.fd)), fd, 0, opened.size, &pool_};
    }
    co_return res;
}

}  // namespace orvi::fileapi
