// POST /api/file: the body replaces the file's content.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "fileapi/file_api.hpp"
#include "http/body_text.hpp"

namespace orvi::fileapi {

namespace {

struct Written {
    int error = 0;
    int status = 0;  // a refusal of this endpoint when not 0
    const char* reason = "";
    bool created = false;
};

Written refuse(int status, const char* reason) {
    Written out;
    out.status = status;
    out.reason = reason;
    return out;
}

// Creates the missing directories above the file, from the top down.
int make_parents(const content::RootFs& fs, const std::string& rel) {
    for (auto slash = rel.find('/', 1); slash != std::string::npos;
         slash = rel.find('/', slash + 1)) {
        const int error =
            fs.mkdir(std::string_view(rel).substr(0, slash), content::kCollectionMode);
        if (error && error != EEXIST) return error;
    }
    return 0;
}

// Writes the whole body into a new file beside the target and renames it
// over the target only when complete. A link is replaced by the new file;
// what it leads to decides whether it may be, and the mode.
Written write_file(const content::RootFs& fs, const std::string& rel, std::string_view body) {
    Written out;
    if ((out.error = make_parents(fs, rel))) return out;
    content::Fd parent;
    std::string leaf;
    if ((out.error = fs.open_parent(rel, parent, leaf))) return out;

    const content::ReplacedName replaced = content::inspect_replaced(fs, rel, parent.get(), leaf);
    if ((out.error = replaced.error)) return out;
    const bool exists = replaced.exists;
    const struct stat& st = replaced.st;
    if (exists && !S_ISREG(st.st_mode)) return refuse(400, "Not a file");

    content::UploadFile file;
    out.error = file.create(std::move(parent), std::move(leaf));
    if (!out.error) out.error = content::write_all_at(file.fd(), body, 0);
    if (!out.error)
        out.error =
            file.commit(exists ? std::optional<mode_t>(st.st_mode & 0777) : std::nullopt, exists);
    file.discard();  // closes; removes the temporary name after a failure
    out.created = !exists;
    return out;
}

}  // namespace

boost::asio::awaitable<http::Response> FileApi::write(const ContentPath& file, http::Request& req) {
    if (file.is_root()) co_return http::plain_text(400, "Not a file");
    // Read whole before the disk is touched: a body that is too large or
    // cut short changes nothing, not even the directories above the file.
    http::BodyText body = co_await http::read_body_text(*req.body, kWriteLimit);
    if (body.status != http::BodyText::Status::ok) {
        const bool too_large = body.status == http::BodyText::Status::too_large;
        http::Response res = too_large ? http::plain_text(413, "File too large")
                                       : http::plain_text(400, "Incomplete request body");
        res.close = true;  // the rest of the body is not read
        co_return res;
    }
    const std::string rel = file.resource();
    const Written w = co_await pool_.run([&] { return write_file(fs_, rel, body.bytes); });
    if (w.status) co_return http::plain_text(w.status, w.reason);
    if (w.error) co_return failure_response(w.error);
    co_return w.created ? http::plain_text(201, "Created") : http::plain_text(200, "Saved");
}

}  // namespace orvi::fileapi
