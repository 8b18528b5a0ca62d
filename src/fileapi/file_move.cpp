// POST /api/move: a file or folder renamed, or moved into another folder,
// always in one rename.
#include <sys/stat.h>

#include <cerrno>

#include "content/file_id.hpp"
#include "content/name_overlap.hpp"
#include "fileapi/file_api.hpp"

namespace orvi::fileapi {

namespace {

// Nothing beside the outcome: the rename is the result.
using Moved = Outcome;

constexpr auto refuse = &refused<Moved>;
Moved failed(int error) {
    Moved out;
    out.error = error;
    return out;
}

std::string parent_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A folder, or a link to one (which the page shows as a folder).
bool is_folder(const content::RootFs& fs, const std::string& path, const struct stat& lst) {
    struct stat st;
    return S_ISDIR(lst.st_mode) ||
           (S_ISLNK(lst.st_mode) && fs.stat(path, st) == 0 && S_ISDIR(st.st_mode));
}

// Both names reach one file: the name itself (two names of one entry, or
// hard links, which rename would silently leave alone) or, links followed,
// what each leads to.
bool same_target(const content::RootFs& fs, const std::string& from, const std::string& to,
                 const struct stat& from_lst, const struct stat& to_lst) {
    if (content::id_of(from_lst) == content::id_of(to_lst)) return true;
    struct stat a, b;
    return fs.stat(from, a) == 0 && fs.stat(to, b) == 0 && content::id_of(a) == content::id_of(b);
}

// The refusals in the order the page relies on, then the rename.
Moved move_name(const content::RootFs& fs, const ContentPath& from_path, const ContentPath& to_path,
                bool replace) {
    const std::string from = from_path.resource();
    const std::string to = to_path.resource();
    // A link moves as itself, but only one that leads somewhere beneath the
    // root (or nowhere): one leading out is an invalid path here as on
    // every other endpoint (EXDEV from the confined lookup).
    struct stat src;
    if (int err = fs.lstat(from, src)) return failed(err);
    if (struct stat target; S_ISLNK(src.st_mode))
        if (const int err = fs.stat(from, target); err == EXDEV) return failed(err);

    struct stat parent;
    switch (const int err = fs.stat(parent_of(to), parent)) {
        case 0:
            if (!S_ISDIR(parent.st_mode)) return refuse(409, "Destination folder not found");
            break;
        case ENOENT:
        case ENOTDIR:
            return refuse(409, "Destination folder not found");
        default:
            return failed(err);
    }

    struct stat dest;
    bool exists = false;
    if (int err = fs.lstat(to, dest); err == 0)
        exists = true;
    else if (err != ENOENT)
        return failed(err);
    if (from == to || (exists && same_target(fs, from, to, src, dest)))
        return refuse(409, "Source and destination are the same");

    // What the destination holds, links followed: a folder there is never
    // replaced, whatever the request says.
    struct stat dest_target = dest;
    const bool dest_is_dir =
        exists && fs.stat(to, dest_target) == 0 && S_ISDIR(dest_target.st_mode);

    bool overlap = false;
    if (int err = content::names_overlap(fs, from, to, true, true, overlap)) return failed(err);
    if (overlap) {
        // The source inside an existing folder named as the destination is
        // a name taken, not a move into itself.
        bool inside = false;
        if (dest_is_dir)
            if (int err = content::name_inside(fs, from, to, inside)) return failed(err);
        if (!inside) return refuse(409, "A folder cannot be moved into itself");
    }
    if (dest_is_dir) return refuse(409, "A folder with that name exists");
    if (exists && is_folder(fs, from, src)) return refuse(409, "A file with that name exists");
    if (exists && !replace) return refuse(409, "Already exists");

    // Without replace the rename itself refuses a name taken meanwhile.
    switch (const int err = fs.rename(from, to, replace)) {
        case 0:
            return {};
        case EEXIST:
            return refuse(409, "Already exists");
        // Both folders resolved beneath the root above, so this is another
        // file system mounted inside it. Never copied and deleted instead.
        case EXDEV:
            return refuse(409, "Cannot move to another file system");
        default:
            return failed(err);
    }
}

}  // namespace

boost::asio::awaitable<http::Response> FileApi::move(const ContentPath& from, const ContentPath& to,
                                                     bool replace) {
    if (from.is_root()) co_return http::plain_text(403, "The root folder cannot be moved");
    if (to.is_root()) co_return http::plain_text(400, "Invalid destination");
    const Moved m = co_await pool_.run([&] { return move_name(fs_, from, to, replace); });
    if (m.failed()) co_return failure_response(m);
    co_return http::plain_text(200, "Moved");
}

}  // namespace orvi::fileapi
