// Recursive removal and copy. Each runs whole on one pool thread, so a large
// tree costs one hop between threads, not one per member.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "webdav/fs.hpp"

namespace orvi::webdav {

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

std::string join(const std::string& dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + name.size() + 1);
    if (dir != "/") out.append(dir);
    out.push_back('/');
    out.append(name);
    return out;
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

class Remover {
public:
    explicit Remover(std::vector<TreeFailure>& failures) : failures_(failures) {}

    // Removes every member of `dir` (resource path `path`); false when
    // something stayed behind.
    bool clear(int dir, const std::string& path, const std::vector<std::string>& names) {
        bool complete = true;
        for (const std::string& name : names)
            if (!remove_member(dir, join(path, name), name)) complete = false;
        return complete;
    }

private:
    bool remove_member(int dir, const std::string& path, const std::string& name) {
        struct stat st;
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || fail(path, false, errno);
        if (!S_ISDIR(st.st_mode))
            return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT ||
                   fail(path, false, errno);
        {
            Fd sub;
            std::vector<std::string> names;
            if (int err = open_subdir(dir, name, sub)) return fail(path, true, err);
            if (int err = read_names(sub.get(), names)) return fail(path, true, err);
            // A failure below is reported there; this directory just stays.
            if (!clear(sub.get(), path, names)) return false;
        }
        return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ||
               fail(path, true, errno);
    }

    bool fail(const std::string& path, bool collection, int error) {
        failures_.push_back({path, collection, error});
        return false;
    }

    std::vector<TreeFailure>& failures_;
};

using FileId = std::pair<dev_t, ino_t>;

FileId id_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// Copies resolve links inside the root, so a tree can lead back into itself;
// a directory already being copied, or one this copy made, is not entered.
class Copier {
public:
    Copier(const RootFs& fs, std::vector<TreeFailure>& failures) : fs_(fs), failures_(failures) {}

    void enter(const struct stat& source) { ancestors_.insert(id_of(source)); }
    void made(const std::string& to) {
        struct stat st;
        if (fs_.stat(to, st) == 0) created_.insert(id_of(st));
    }

    void copy_members(const std::string& from, const std::string& to,
                      const std::vector<DirEntry>& entries) {
        for (const DirEntry& e : entries) {
            const std::string child_from = join(from, e.name);
            const std::string child_to = join(to, e.name);
            if (!S_ISDIR(e.st.st_mode)) {
                if (int err = fs_.copy_file(child_from, child_to, false))
                    fail(child_to, false, err);
                continue;
            }
            const FileId id = id_of(e.st);
            if (ancestors_.contains(id) || created_.contains(id)) {
                fail(child_to, true, ELOOP);
                continue;
            }
            std::vector<DirEntry> members;
            if (int err = fs_.list(child_from, members)) {
                fail(child_to, true, err);
                continue;
            }
            if (int err = fs_.mkdir(child_to, kCollectionMode)) {
                fail(child_to, true, err);
                continue;
            }
            made(child_to);
            ancestors_.insert(id);
            copy_members(child_from, child_to, members);
            ancestors_.erase(id);
        }
    }

private:
    void fail(const std::string& path, bool collection, int error) {
        failures_.push_back({path, collection, error});
    }

    const RootFs& fs_;
    std::vector<TreeFailure>& failures_;
    std::set<FileId> ancestors_;
    std::set<FileId> created_;
};

}  // namespace

int RootFs::remove_tree(std::string_view rel, std::vector<TreeFailure>& failures) const {
    Fd parent;
    std::string leaf;
    if (int err = open_parent(rel, parent, leaf)) return err;
    struct stat st;
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent.get(), leaf.c_str(), 0) == 0 ? 0 : errno;
    {
        Fd dir;
        std::vector<std::string> names;
        if (int err = open_subdir(parent.get(), leaf, dir)) return err;
        if (int err = read_names(dir.get(), names)) return err;
        if (!Remover(failures).clear(dir.get(), resource_form(rel), names)) return 0;
    }
    return ::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int RootFs::copy_tree(std::string_view from, std::string_view to, bool recursive, bool replace,
                      std::vector<TreeFailure>& failures) const {
    struct stat st;
    if (int err = stat(from, st)) return err;
    if (!S_ISDIR(st.st_mode)) return copy_file(from, to, replace);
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
    copier.copy_members(resource_form(from), dest, entries);
    return 0;
}

}  // namespace orvi::webdav
