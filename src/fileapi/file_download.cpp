// GET and HEAD /api/download: a file's bytes for the browser to save, of
// any size, under the file's own name.
#include <sys/stat.h>

#include <memory>

#include "content/readable_file.hpp"
#include "fileapi/attachment_name.hpp"
#include "fileapi/file_api.hpp"
#include "http/entity_tag.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

asio::awaitable<http::Response> FileApi::download(const ContentPath& file, bool head) {
    const std::string rel = file.resource();
    // A HEAD reads nothing; a GET reads a small file in the hop that opens it.
    const std::optional<std::uint64_t> limit = head ? std::nullopt : std::optional(kReadInline);
    content::ReadableFile opened = co_await open_to_send(rel, limit);
    if (opened.error) co_return failure_response(opened.error);
    if (!S_ISREG(opened.st.st_mode) || (!opened.fd && !opened.contents))
        co_return http::plain_text(400, "Not a file");

    const auto size = std::uint64_t(opened.st.st_size);
    http::Response res;
    res.fields.add("content-type", "application/octet-stream");
    res.fields.add("content-disposition", attachment_disposition(file.name()));
    res.fields.add("etag", http::etag_header(opened.st));
    // Whoever stored the file chose its bytes: never run as a page here.
    res.untrusted_content = true;
    if (head) {
        res.body = http::StreamBody{nullptr, size};
    } else if (opened.contents) {
        res.body = std::move(*opened.contents);
    } else {
        auto fd = std::make_shared<content::Fd>(std::move(opened.fd));
        const int raw = fd->get();
        res.body = http::FileBody{pool_.released_here(std::move(fd)), raw, 0, size, &pool_};
    }
    co_return res;
}

}  // namespace orvi::fileapi
