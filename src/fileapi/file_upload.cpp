// POST /api/upload: the body, a file's raw bytes, streamed in blocks into a
// new file beside the target, which takes the target's name only once the
// whole body is on disk.
#include <sys/stat.h>

#include <cerrno>

#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "fileapi/file_api.hpp"
#include "http/body_pump.hpp"
#include "http/entity_tag.hpp"
#include "http/upload_file_scope.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

namespace {

constexpr const char* kTooLarge = "File too large: the limit is 512 MiB";
static_assert(kUploadLimit == std::uint64_t{512} << 20, "kTooLarge names the limit");

struct Prepared : Outcome {
    bool replaces = false;
    mode_t mode = 0;  // of the replaced file
};

constexpr auto refuse = &refused<Prepared>;

// One hop before any byte of the body is read: the folder, what the name
// holds now, and the file the body goes into.
Prepared prepare(const content::RootFs& fs, const std::string& rel, bool replace,
                 content::UploadFile& file) {
    Prepared out;
    content::Fd parent;
    std::string leaf;
    switch (const int err = fs.open_parent(rel, parent, leaf)) {
        case 0:
            break;
        case ENOENT:
        case ENOTDIR:
            return refuse(409, "Folder not found");  // no folders are made
        default:
            out.error = err;
            return out;
    }
    const content::ReplacedName replaced = content::inspect_replaced(fs, rel, parent.get(), leaf);
    if ((out.error = replaced.error)) return out;
    if (replaced.exists) {
        if (S_ISDIR(replaced.st.st_mode)) return refuse(409, "A folder with that name exists");
        if (!S_ISREG(replaced.st.st_mode)) return refuse(400, "Not a file");
        if (!replace) return refuse(409, "Already exists");
    }
    out.replaces = replaced.exists;
    out.mode = replaced.st.st_mode & 0777;
    out.error = file.create(fs.durability(), std::move(parent), std::move(leaf));
    return out;
}

struct Committed {
    int error = 0;
    struct stat st {};  // of the new file, for its ETag
};

// replace: over whatever holds the name now, keeping a replaced file's
// permission bits; otherwise only while the name is still free.
Committed commit(content::UploadFile& file, bool replace, const Prepared& prep) {
    Committed c;
    if (::fstat(file.fd(), &c.st) != 0) c.error = errno;
    if (!c.error)
        c.error = replace
                      ? file.commit(prep.replaces ? std::optional<mode_t>(prep.mode) : std::nullopt,
                                    prep.replaces)
                      : file.commit_new(std::nullopt);
    if (!c.error) file.close();
    return c;
}

// An answer after which the rest of the body is not read.
http::Response closing(http::Response res) {
    res.close = true;
    return res;
}

asio::awaitable<http::Response> receive(const content::RootFs& fs, http::BlockingPool& pool,
                                        const std::string& rel, bool replace, http::Request& req,
                                        content::UploadFile& file) {
    const std::optional<std::uint64_t> declared = req.body->content_length();
    const Prepared prep = co_await pool.run([&] { return prepare(fs, rel, replace, file); });
    if (prep.failed()) co_return failure_response(prep);

    const int fd = file.fd();
    bool too_large = false;
    std::optional<Committed> done;
    const http::Pumped p = co_await http::pump_body(
        *req.body, pool, UINT64_MAX,
        [&](std::span<const char> block, std::uint64_t offset, bool last) {
            // A chunked body is only found to be too long on the way.
            if (offset + block.size() > kUploadLimit) {
                too_large = true;
                return EFBIG;
            }
            const int error = content::write_all_at(fd, block, offset);
            if (!error) fs.durability().start_writeback(fd, offset, block.size());
            // Complete: named in this same hop.
            if (!error && last && (!declared || offset + block.size() == *declared))
                done = commit(file, replace, prep);
            return error;
        });
    if (too_large) co_return closing(http::plain_text(413, kTooLarge));
    if (p.read_failed) co_return closing(http::plain_text(400, "Incomplete request body"));
    // A failed write stops the body short too: its own reason comes first.
    if (p.write_error) co_return closing(failure_response(p.write_error));
    if (declared && p.bytes != *declared)
        co_return closing(http::plain_text(400, "Incomplete request body"));
    // An empty body leaves the naming to a hop of its own.
    if (!done) done = co_await pool.run([&] { return commit(file, replace, prep); });
    if (done->error == EEXIST) co_return http::plain_text(409, "Already exists");
    if (done->error) co_return failure_response(done->error);
    http::Response res =
        prep.replaces ? http::plain_text(200, "Replaced") : http::plain_text(201, "Created");
    res.fields.add("etag", http::etag_header(done->st));
    co_return res;
}

}  // namespace

asio::awaitable<http::Response> FileApi::upload(const ContentPath& file, bool replace,
                                                http::Request& req) {
    if (file.is_root()) co_return http::plain_text(409, "A folder with that name exists");
    // Refused before a byte is read or written.
    if (auto n = req.body->content_length(); n && *n > kUploadLimit)
        co_return closing(http::plain_text(413, kTooLarge));

    const std::string rel = file.resource();
    co_return co_await http::with_upload_file<content::UploadFile>(
        pool_, [&](content::UploadFile& upload) {
            return receive(fs_, pool_, rel, replace, req, upload);
        });
}

}  // namespace orvi::fileapi
