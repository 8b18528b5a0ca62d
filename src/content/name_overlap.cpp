#include "content/name_overlap.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/fd.hpp"
#include "content/file_id.hpp"

namespace orvi::content {

namespace {

// The kernel's own bound on links followed in one lookup.
constexpr int kMaxLinkHops = 40;
// Far deeper than any tree a client can build on purpose; a chain longer
// than this means the directories are being moved under the walk.
constexpr std::size_t kMaxAncestors = 1 << 20;
// Comparisons started afresh when a link changed in the middle of one.
constexpr int kRaceRetries = 4;

// One side of the comparison: a file or directory, and the directories that
// hold it, nearest first, up to and including the root.
struct Located {
    FileId id{};
    std::vector<FileId> above;

    bool contains(const FileId& other) const {
        return std::find(above.begin(), above.end(), other) != above.end();
    }
};

// The directory `dir` and each one above it, through "..", up to the root.
int climb(int dir, const FileId& root, std::vector<FileId>& out) {
    Fd held;
    for (std::size_t n = 0; n < kMaxAncestors; ++n) {
        struct stat st;
        if (::fstat(dir, &st) != 0) return errno;
        out.push_back(id_of(st));
        if (id_of(st) == root) return 0;
        const int up = ::openat(dir, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (up < 0) return errno;
        held = Fd(up);
        dir = held.get();
        struct stat up_st;
        if (::fstat(dir, &up_st) != 0) return errno;
        // The top of the file system without passing the root: not beneath it.
        if (id_of(up_st) == id_of(st)) return EXDEV;
    }
    return ELOOP;
}

// "/a/b" → "/a", "/b" → "".
std::string_view parent_of(std::string_view rel) {
    const auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : rel.substr(0, slash);
}

// The text of the link `leaf` in `parent`; false when it cannot be read.
bool read_link(int parent, const std::string& leaf, std::string& text) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(parent, leaf.c_str(), buf, sizeof buf);
    if (n <= 0 || std::size_t(n) == sizeof buf) return false;
    text.assign(buf, std::size_t(n));
    return true;
}

// Where a link's text leads when the link lives in the directory `dir_rel`.
// An absolute text leads out of the root (the confined lookup refuses it).
std::optional<std::string> link_target(std::string_view dir_rel, const std::string& text) {
    if (text.empty() || text.front() == '/') return std::nullopt;
    std::string out(dir_rel);
    out += '/';
    out += text;
    return out;
}

// The name itself, not followed: nothing when nothing is there.
int locate_name(const RootFs& fs, std::string_view rel, const FileId& root,
                std::optional<Located>& out) {
    Fd parent;
    std::string leaf;
    if (int err = fs.open_parent(rel, parent, leaf)) return err;
    struct stat st;
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    Located found{id_of(st), {}};
    if (int err = climb(parent.get(), root, found.above)) return err;
    out = std::move(found);
    return 0;
}

// The directory of the file `rel` leads to (whose identity is `id`), found by
// following the links one at a time, as the lookup did: a file has no "..".
// EAGAIN when a link changed since that lookup.
int file_directory(const RootFs& fs, std::string_view rel, const FileId& id, const FileId& root,
                   std::vector<FileId>& above) {
    std::string path(rel);
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        Fd parent;
        std::string leaf;
        if (int err = fs.open_parent(path, parent, leaf)) return err;
        struct stat entry;
        if (::fstatat(parent.get(), leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        if (!S_ISLNK(entry.st_mode))
            return id_of(entry) == id ? climb(parent.get(), root, above) : EAGAIN;
        std::string text;
        if (!read_link(parent.get(), leaf, text)) return EAGAIN;
        auto next = link_target(parent_of(path), text);
        if (!next) return EAGAIN;
        path = std::move(*next);
    }
    return ELOOP;
}

// What the name leads to, links followed: nothing when it leads out of the
// root, nowhere, or round in a loop, since then it reaches no data in here.
int locate_target(const RootFs& fs, std::string_view rel, const FileId& root,
                  std::optional<Located>& out) {
    Fd fd;
    switch (const int err = fs.open(rel, O_PATH, 0, fd)) {
        case 0:
            break;
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case EXDEV:
            return 0;
        default:
            return err;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return errno;
    Located found{id_of(st), {}};
    if (found.id != root) {
        if (S_ISDIR(st.st_mode)) {
            if (int err = climb(fd.get(), root, found.above)) return err;
            found.above.erase(found.above.begin());  // the directory itself
        } else if (int err = file_directory(fs, rel, found.id, root, found.above)) {
            return err;
        }
    }
    out = std::move(found);
    return 0;
}

// Source and destination are one, or the source lies inside the destination,
// or (when its members travel) the destination inside the source.
bool related(const Located& source, const Located& dest, bool members) {
    return source.id == dest.id || source.contains(dest.id) ||
           (members && dest.contains(source.id));
}

// A link moved to `to` that would lead to `to` itself.
int points_at_itself(const RootFs& fs, std::string_view from, std::string_view to, bool& self) {
    Fd parent;
    std::string leaf;
    if (int err = fs.open_parent(from, parent, leaf)) return err;
    std::string text;
    if (!read_link(parent.get(), leaf, text)) return 0;
    const auto target = link_target(parent_of(to), text);
    if (!target) return 0;

    Fd target_dir, to_dir;
    std::string target_leaf, to_leaf;
    // A text whose lookup fails here leads nowhere, not back to the link.
    if (fs.open_parent(*target, target_dir, target_leaf) != 0) return 0;
    if (int err = fs.open_parent(to, to_dir, to_leaf)) return err;
    struct stat a, b;
    if (::fstat(target_dir.get(), &a) != 0 || ::fstat(to_dir.get(), &b) != 0) return errno;
    self = id_of(a) == id_of(b) && target_leaf == to_leaf;
    return 0;
}

// One comparison; EAGAIN when a link changed while it ran.
int compare_names(const RootFs& fs, std::string_view from, std::string_view to, bool move,
                  bool members, bool& overlap) {
    overlap = false;
    struct stat root_st;
    if (int err = fs.stat("/", root_st)) return err;
    const FileId root = id_of(root_st);

    std::vector<Located> sources;
    std::optional<Located> found;
    if (move) {
        if (int err = locate_name(fs, from, root, found)) return err;
        if (!found) return 0;  // nothing to move: the caller answers 404
        sources.push_back(std::move(*found));
        found.reset();
    }
    if (int err = locate_target(fs, from, root, found)) return err;
    if (found) sources.push_back(std::move(*found));
    found.reset();

    std::vector<Located> destinations;
    if (int err = locate_name(fs, to, root, found); err == ENOENT || err == ENOTDIR)
        return 0;  // no parent collection: the caller answers 409
    else if (err)
        return err;
    if (found) {
        destinations.push_back(std::move(*found));
        found.reset();
        if (int err = locate_target(fs, to, root, found)) return err;
        if (found) destinations.push_back(std::move(*found));
    } else {
        // Nothing there yet: only the collection it would be made in counts.
        Fd parent;
        if (int err = fs.open(parent_of(to), O_PATH | O_DIRECTORY, 0, parent)) return err;
        Located dir;
        if (int err = climb(parent.get(), root, dir.above)) return err;
        dir.id = dir.above.front();
        dir.above.erase(dir.above.begin());
        // The source may hold the new name's collection, never the reverse:
        // nothing of the destination is removed.
        for (const Located& s : sources)
            if (members && (s.id == dir.id || dir.contains(s.id))) overlap = true;
        if (overlap) return 0;
    }
    for (const Located& s : sources)
        for (const Located& d : destinations)
            if (related(s, d, members)) overlap = true;

    if (!overlap && move) {
        struct stat st;
        if (int err = fs.lstat(from, st)) return err;
        if (S_ISLNK(st.st_mode)) return points_at_itself(fs, from, to, overlap);
    }
    return 0;
}

}  // namespace

int name_inside(const RootFs& fs, std::string_view rel, std::string_view dir, bool& inside) {
    inside = false;
    struct stat root_st, dir_st;
    if (int err = fs.stat("/", root_st)) return err;
    switch (const int err = fs.stat(dir, dir_st)) {
        case 0:
            break;
        case ENOENT:
        case ENOTDIR:
            return 0;
        default:
            return err;
    }
    if (!S_ISDIR(dir_st.st_mode)) return 0;
    Fd parent;
    std::string leaf;
    if (int err = fs.open_parent(rel, parent, leaf)) return err;
    std::vector<FileId> above;
    if (int err = climb(parent.get(), id_of(root_st), above)) return err;
    inside = std::find(above.begin(), above.end(), id_of(dir_st)) != above.end();
    return 0;
}

int names_overlap(const RootFs& fs, std::string_view from, std::string_view to, bool move,
                  bool members, bool& overlap) {
    for (int attempt = 0; attempt < kRaceRetries; ++attempt) {
        const int err = compare_names(fs, from, to, move, members, overlap);
        if (err != EAGAIN) return err;
    }
    // Links keep changing under the comparison: what the names reach cannot
    // be shown to differ, so the transfer is refused.
    overlap = true;
    return 0;
}

}  // namespace orvi::content
