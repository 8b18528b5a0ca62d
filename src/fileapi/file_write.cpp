// POST /api/file: the body replaces the file's content, on the condition
// the request names, if any.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "content/upload_file.hpp"
#include "content/write_all.hpp"
#include "fileapi/file_api.hpp"
#include "http/body_text.hpp"
#include "http/conditional.hpp"
#include "http/entity_tag.hpp"

namespace orvi::fileapi {

namespace {

struct Written : Outcome {
    bool created = false;
    struct stat st {};  // of the new file
};

constexpr auto refuse = &refused<Written>;

// The answer to a save whose If-Match or If-None-Match no longer holds.
Written changed_on_disk() {
    return refuse(412, "File changed on disk");
}

// A save is conditional on If-Match and If-None-Match only (the editor
// sends the tag it read, or "*" for a file it found missing); the date
// fields do not count, so a request without the two behaves as it always did.
http::Conditionals save_conditions(const http::Fields& fields) {
    http::Conditionals c = http::conditionals_from(fields);
    c.if_modified_since.reset();
    c.if_unmodified_since.reset();
    return c;
}

// What the save would replace, judged: `replaced` is the file the name in
// `dir` leads to (a link followed), and the answer is a refusal or an
// error when the save may not replace it.
Written judge_replaced(const content::RootFs& fs, const std::string& rel, int dir,
                       const std::string& leaf, const http::Conditionals& cond,
                       content::ReplacedName& replaced) {
    replaced = content::inspect_replaced(fs, rel, dir, leaf);
    Written out;
    if ((out.error = replaced.error)) return out;
    if (replaced.exists && !S_ISREG(replaced.st.st_mode)) return refuse(400, "Not a file");
    if (!http::change_permitted(cond, replaced.exists ? &replaced.st : nullptr))
        return changed_on_disk();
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

// The directory the file goes into, made first when missing.
Written open_parent_made(const content::RootFs& fs, const std::string& rel,
                         const http::Conditionals& cond, content::Fd& parent, std::string& leaf) {
    Written out;
    out.error = fs.open_parent(rel, parent, leaf);
    if (out.error != ENOENT) return out;
    // No directory, so no file either: a condition that needs one refuses
    // before any directory is made.
    if (!http::change_permitted(cond, nullptr)) return changed_on_disk();
    if (!(out.error = make_parents(fs, rel))) out.error = fs.open_parent(rel, parent, leaf);
    return out;
}

// Writes the whole body into a new file beside the target and renames it
// over the target only when complete. A link is replaced by the new file;
// what it leads to decides whether it may be, the mode, and the condition.
Written write_file(const content::RootFs& fs, const std::string& rel, std::string_view body,
                   const http::Conditionals& cond) {
    Written out;
    content::Fd parent;
    std::string leaf;
    if (Written w = open_parent_made(fs, rel, cond, parent, leaf); w.failed()) return w;

    // A stale save is refused before anything is written.
    content::ReplacedName replaced;
    if (Written w = judge_replaced(fs, rel, parent.get(), leaf, cond, replaced); w.failed())
        return w;

    content::UploadFile file;
    out.error = file.create(fs.durability(), std::move(parent), std::move(leaf));
    if (!out.error) out.error = content::write_all_at(file.fd(), body, 0);
    if (!out.failed() && ::fstat(file.fd(), &out.st) != 0) out.error = errno;
    // Checked again against what the commit replaces, while no other commit
    // of this server can take the name. What remains open: another program
    // writing the file between this check and the rename.
    Written judged;
    content::CommitCheck check;
    if (cond.any())
        check = [&] {
            judged = judge_replaced(fs, rel, file.parent_fd(), file.leaf(), cond, replaced);
            return !judged.failed();
        };
    // A link that leads nowhere is replaced, as long as it still does.
    const bool create_only = http::only_if_absent(cond) && !replaced.dangling;
    if (!out.failed()) {
        const std::optional<mode_t> mode =
            replaced.exists ? std::optional<mode_t>(replaced.st.st_mode & 0777) : std::nullopt;
        out.error =
            create_only ? file.commit_new(mode, check) : file.commit(mode, replaced.exists, check);
        if (out.error == content::kCheckRefused)
            out = judged;
        else if (create_only && out.error == EEXIST)
            out = changed_on_disk();
    }
    const bool exists = replaced.exists;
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
    const http::Conditionals cond = save_conditions(req.fields);
    const Written w = co_await pool_.run([&] { return write_file(fs_, rel, body.bytes, cond); });
    if (w.failed()) co_return failure_response(w);
    http::Response res =
        w.created ? http::plain_text(201, "Created") : http::plain_text(200, "Saved");
    // The tag the next save names in If-Match.
    res.fields.add("etag", http::etag_header(w.st));
    co_return res;
}

}  // namespace orvi::fileapi
