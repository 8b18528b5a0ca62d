// Recursive removal and copy. Each runs whole on one pool thread, so a large
// tree costs one hop between threads, not one per member.
//
// Both walk with a stack of their own on the heap, never by recursion: a
// client can build a tree far deeper than any path it could name (MOVE a
// deep tree beneath another deep chain, again and again), and a pool
// thread's stack would not survive a call per level.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "content/dir_names.hpp"
#include "content/file_id.hpp"
#include "content/root_fs.hpp"

namespace orvi::content {

namespace {

// "a/b/" → "/a/b", the form failures are reported in.
std::string resource_form(std::string_view rel) {
    while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
    while (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
    std::string out;
    out.reserve(rel.size() + 1);
    out.push_back('/');
    out.append(rel);
    return out;
}

// Appends a member's name to its directory's resource path; resizing back
// to the old length undoes it.
void append_member(std::string& path, std::string_view name) {
    if (path != "/") path.push_back('/');
    path.append(name);
}

// Names in a directory, without "." and "..". Read in full before anything
// is removed: readdir is not defined to be stable while entries go.
int read_names(int dir, std::vector<std::string>& names) {
    DirPtr stream;
    if (int err = open_dir_stream(dir, stream)) return err;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(stream.get());
        if (!e) return errno;
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
}

// A subdirectory by its single-component name. O_NOFOLLOW: a link put there
// since the fstatat is not descended into.
int open_subdir(int dir, const std::string& name, Fd& out) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    out = Fd(fd);
    return 0;
}

// Removes a directory's members depth first. Only the deepest few
// directories on the way down stay open, so neither the depth of the tree
// nor anyone else's need for descriptors decides whether it can be removed;
// a directory whose descriptor was let go is reached again through its
// child's "..", and acted on only when it is still the directory left.
class Remover {
public:
    // Directories held open at once (the one being emptied and those just
    // above it); climbing past them costs one openat per level.
    static constexpr std::size_t kOpenWindow = 32;

    explicit Remover(TreeFailures& failures) : failures_(failures) {}

    // Removes the directory `leaf` in `parent` (resource path `path`) with
    // everything beneath it. The error of that directory itself; when a
    // member stays behind it is reported and the directory kept (0).
    int run(int parent, const std::string& leaf, std::string path) {
        path_ = std::move(path);
        if (int err = enter(parent, leaf)) return err;
        for (;;) {
            Frame& top = frames_.back();
            if (top.next < top.names.size()) {
                // A copy: descending may move the frame and its names.
                const std::string name = std::move(top.names[top.next++]);
                remove_member(name);
                continue;
            }
            if (frames_.size() == 1) {
                const bool complete = top.complete;
                frames_.clear();
                if (!complete) return 0;
                return ::unlinkat(parent, leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
            }
            if (int err = climb()) return err;
            if (frames_.empty()) return 0;  // stopped; the failure is reported
        }
    }

private:
    struct Frame {
        std::string name;  // in its parent
        dev_t dev = 0;     // with ino, recognises it when reached again
        ino_t ino = 0;
        Fd fd;                           // closed once outside the window
        std::vector<std::string> names;  // its members, read before any went
        std::size_t next = 0;            // the first member not yet removed
        std::size_t path_mark = 0;       // path_'s length without this name
        bool complete = true;            // nothing beneath it stayed
    };

    // Pushes the directory `name` of `dir`, whose path is already in path_
    // (its parent's path was `mark` long).
    int enter(int dir, const std::string& name, std::size_t mark = 0) {
        Fd sub;
        struct stat st;
        std::vector<std::string> names;
        if (int err = open_subdir(dir, name, sub)) return err;
        if (::fstat(sub.get(), &st) != 0) return errno;
        if (int err = read_names(sub.get(), names)) return err;
        if (frames_.size() - lowest_open_ >= kOpenWindow) frames_[lowest_open_++].fd = Fd();
        frames_.push_back(
            {name, st.st_dev, st.st_ino, std::move(sub), std::move(names), 0, mark, true});
        return 0;
    }

    void remove_member(const std::string& name) {
        const int dir = frames_.back().fd.get();
        const std::size_t mark = path_.size();
        append_member(path_, name);
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) fail(false, errno);
        } else if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) fail(false, errno);
        } else if (int err = enter(dir, name, mark)) {
            fail(true, err);
        } else {
            return;  // path_ now names the new top frame
        }
        path_.resize(mark);
    }

    // Leaves the emptied top frame and removes its directory from the
    // parent. An error only for the tree's own directory; any other that
    // cannot be reached again is reported, and the walk stops (frames_
    // cleared).
    int climb() {
        Frame done = std::move(frames_.back());
        frames_.pop_back();
        Frame& parent = frames_.back();
        if (lowest_open_ == frames_.size()) {
            if (int err = reopen_parent(done.fd.get(), parent)) {
                path_.resize(done.path_mark);
                const bool own = frames_.size() == 1;
                frames_.clear();
                if (own) return err;
                fail(true, err);
                return 0;
            }
            lowest_open_ = frames_.size() - 1;
        }
        done.fd = Fd();
        // A failure below is reported there; this directory just stays.
        if (!done.complete) {
            parent.complete = false;
        } else if (::unlinkat(parent.fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0 &&
                   errno != ENOENT) {
            fail(true, errno);
        }
        path_.resize(done.path_mark);
        return 0;
    }

    // The parent's descriptor again, through the child's "..". Only the
    // directory recorded on the way down will do: another one there means
    // the tree was moved meanwhile, and nothing in it is touched (ESTALE).
    static int reopen_parent(int child, Frame& parent) {
        const int fd = ::openat(child, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno;
        Fd reopened(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) return errno;
        if (st.st_dev != parent.dev || st.st_ino != parent.ino) return ESTALE;
        parent.fd = std::move(reopened);
        return 0;
    }

    // Reports path_ and marks the top frame's directory as staying.
    void fail(bool collection, int error) {
        failures_.add(path_, collection, error);
        if (!frames_.empty()) frames_.back().complete = false;
    }

    TreeFailures& failures_;
    std::vector<Frame> frames_;
    std::size_t lowest_open_ = 0;  // frames from here up hold their descriptor
    std::string path_;             // the resource path being worked on
};

// Copies resolve links inside the root, so a tree can lead back into itself;
// a directory already being copied, or one this copy made, is not entered.
// Each member is reached by its path from the root, so no descriptor is
// held from one level to the next, and a source deeper than a path can
// name is cut off there: the member that cannot be listed is reported
// (ENAMETOOLONG) and the rest of the copy goes on.
class Copier {
public:
    Copier(const RootFs& fs, TreeFailures& failures) : fs_(fs), failures_(failures) {}

    void enter(const struct stat& source) { ancestors_.insert(id_of(source)); }
    void made(const std::string& to) {
        struct stat st;
        if (fs_.stat(to, st) == 0) created_.insert(id_of(st));
    }

    // Copies `entries` of the directory `from` into `to`, and all beneath.
    void copy_members(std::string from, std::string to, std::vector<DirEntry> entries) {
        from_ = std::move(from);
        to_ = std::move(to);
        frames_.push_back({std::move(entries), 0, {}, from_.size(), to_.size()});
        while (!frames_.empty()) {
            Frame& top = frames_.back();
            if (top.next == top.entries.size()) {
                sync_made_dir();
                ancestors_.erase(top.id);
                from_.resize(top.from_mark);
                to_.resize(top.to_mark);
                frames_.pop_back();
                continue;
            }
            const DirEntry& e = top.entries[top.next++];
            const std::size_t from_mark = from_.size();
            const std::size_t to_mark = to_.size();
            append_member(from_, e.name);
            append_member(to_, e.name);
            std::vector<DirEntry> members;
            if (copy_member(e, members)) {
                const FileId id = id_of(e.st);
                ancestors_.insert(id);
                frames_.push_back(
                    {std::move(members), 0, id, from_mark, to_mark});  // `top` is stale
                continue;
            }
            from_.resize(from_mark);
            to_.resize(to_mark);
        }
    }

private:
    struct Frame {
        std::vector<DirEntry> entries;  // of the source directory
        std::size_t next = 0;
        FileId id{};                // the source directory, while it is an ancestor
        std::size_t from_mark = 0;  // path lengths without this level's name
        std::size_t to_mark = 0;
    };

    // Copies a file, or makes the directory and lists the source's members
    // (true: descend into them). from_ and to_ name the member.
    bool copy_member(const DirEntry& e, std::vector<DirEntry>& members) {
        if (!S_ISDIR(e.st.st_mode)) {
            if (int err = fs_.copy_file_into(from_, to_, false, false)) fail(false, err);
            return false;
        }
        const FileId id = id_of(e.st);
        if (ancestors_.contains(id) || created_.contains(id)) return fail(true, ELOOP);
        if (int err = fs_.list(from_, members)) return fail(true, err);
        if (int err = fs_.mkdir(to_, kCollectionMode)) return fail(true, err);
        made(to_);
        return true;
    }

    bool fail(bool collection, int error) {
        failures_.add(to_, collection, error);
        return false;
    }

    // The directory to_ names, all its members copied: their names, once.
    void sync_made_dir() {
        if (!fs_.durability().on()) return;
        Fd dir;
        int err = fs_.open(to_, O_PATH | O_DIRECTORY | O_NOFOLLOW, 0, dir);
        if (!err) err = fs_.durability().dir(dir.get());
        if (err) fail(true, err);
    }

    const RootFs& fs_;
    TreeFailures& failures_;
    std::set<FileId> ancestors_;
    std::set<FileId> created_;
    std::vector<Frame> frames_;
    std::string from_;  // the source and destination paths being worked on
    std::string to_;
};

}  // namespace

int RootFs::remove_tree(std::string_view rel, TreeFailures& failures, WalkPlace& place) const {
    Fd parent;
    std::string leaf;
    if (int err = open_parent(rel, parent, leaf)) return err;
    struct stat st;
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) return errno;
        return durability_.dir(parent.get());
    }
    if (!place.take()) return kWalksBusy;
    const std::size_t failed_before = failures.count();
    if (int err = Remover(failures).run(parent.get(), leaf, resource_form(rel))) return err;
    // Members that went from directories which stay are spread over the tree.
    if (failures.count() != failed_before) return durability_.whole_fs(parent.get());
    return durability_.dir(parent.get());
}

int RootFs::copy_tree(std::string_view from, std::string_view to, bool recursive, bool replace,
                      TreeFailures& failures, WalkPlace& place) const {
    struct stat st;
    if (int err = stat(from, st)) return err;
    if (!S_ISDIR(st.st_mode)) return copy_file(from, to, replace);
    if (recursive && !place.take()) return kWalksBusy;
    // Listed before the copy exists, so a failure to read the source leaves
    // nothing behind.
    std::vector<DirEntry> entries;
    if (recursive)
        if (int err = list(from, entries)) return err;
    if (int err = mkdir(to, kCollectionMode)) return err;
    if (!recursive) return 0;
    Copier copier(*this, failures);
    copier.enter(st);
    const std::string dest = resource_form(to);
    copier.made(dest);
    copier.copy_members(resource_form(from), dest, std::move(entries));
    return 0;
}

}  // namespace orvi::content
