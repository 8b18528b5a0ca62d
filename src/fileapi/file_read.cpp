// GET /api/file: one file's bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "fileapi/file_api.hpp"

namespace orvi::fileapi {

namespace {

// Files up to this size are read in the hop that opens them; larger ones
// go out with sendfile.
constexpr std::uint64_t kReadInline = 64 * 1024;

struct Opened {
    int error = 0;
    int status = 0;  // a refusal of this endpoint when not 0
    const char* reason = "";
    std::shared_ptr<content::Fd> fd;
    std::uint64_t size = 0;
    std::optional<std::string> bytes;  // the whole file, when small
};

Opened refuse(int status, const char* reason) {
    Opened out;
    out.status = status;
    out.reason = reason;
    return out;
}

Opened check_file(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return refuse(400, "Not a file");
    if (std::uint64_t(st.st_size) > kReadLimit) return refuse(413, "File too large");
    return {};
}

Opened open_file(const content::RootFs& fs, const std::string& rel) {
    Opened out;
    struct stat st;
    // Checked before opening, so nothing but a regular file is ever opened.
    if ((out.error = fs.stat(rel, st))) return out;
    if (Opened refusal = check_file(st); refusal.status) return refusal;
    auto fd = std::make_shared<content::Fd>();
    // O_NONBLOCK: should the name turn into a FIFO meanwhile, open must not wait.
    if ((out.error = fs.open(rel, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0, *fd)))
        return out;
    if (::fstat(fd->get(), &st) != 0) {
        out.error = errno;
        return out;
    }
    if (Opened refusal = check_file(st); refusal.status) return refusal;
    out.size = std::uint64_t(st.st_size);
    if (out.size <= kReadInline) {
        std::string bytes(std::size_t(out.size), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::pread(fd->get(), bytes.data() + done, bytes.size() - done, off_t(done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                out.error = errno;
                return out;
            }
            if (n == 0) break;  // shrank meanwhile
            done += std::size_t(n);
        }
        bytes.resize(done);
        out.bytes = std::move(bytes);
    } else {
        out.fd = std::move(fd);
    }
    return out;
}

}  // namespace

boost::asio::awaitable<http::Response> FileApi::read(const ContentPath& file) {
    const std::string rel = file.resource();
    Opened opened = co_await pool_.run([&] { return open_file(fs_, rel); });
    if (opened.status) co_return http::plain_text(opened.status, opened.reason);
    if (opened.error) co_return failure_response(opened.error);

    http::Response res;
    res.fields.add("content-type", "text/plain; charset=utf-8");
    // Sent as text; nosniff keeps a browser from taking it for a page, and
    // the sandbox holds should one be opened as one anyway.
    res.untrusted_content = true;
    if (opened.bytes) {
        res.body = std::move(*opened.bytes);
    } else {
        const int fd = opened.fd->get();
        res.body = http::FileBody{std::move(opened.fd), fd, 0, opened.size, &pool_};
    }
    co_return res;
}

}  // namespace orvi::fileapi
