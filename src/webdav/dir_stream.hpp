// The members of a collection, or a whole tree, read beneath the root in
// batches: one pool hop reads and stats many entries.
//
// Entries are visited in directory order, not sorted, so nothing but the
// open directories is held whatever their size. Links are treated as
// RootFs::list treats them: one that stays inside the root is reported as
// what it points to, one that leads out, loops or dangles is left out.
// A tree walk never descends through a link, so a link to an ancestor
// cannot make it endless.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/dir_names.hpp"
#include "content/root_fs.hpp"
#include "webdav/props.hpp"

namespace orvi::webdav {

// The status of `name` in `dir` (AT_EMPTY_PATH with "" for the descriptor
// itself), with the creation time when the file system keeps one. `flags`
// are statx's (AT_SYMLINK_NOFOLLOW, AT_EMPTY_PATH). Returns an errno value.
int stat_resource(int dir, const char* name, int flags, ResourceInfo& out);

// The status of member `name` of the open directory `dir`, whose resource
// path is `rel` ("" for the root, else "/a/b"). A link is resolved from the
// root (it may point anywhere inside) and `link` set. False when the member
// is not to be listed: gone since it was read, unreadable, or a link that
// leads out, loops or dangles. `scratch` holds the link's path.
bool stat_member(const content::RootFs& fs, int dir, std::string_view rel, const char* name,
                 ResourceInfo& info, bool& link, std::string& scratch);

// Names read from a directory, stored back to back with their NUL.
class NameBatch {
public:
    void clear() noexcept {
        arena_.clear();
        starts_.clear();
    }
    void add(std::string_view name) {
        starts_.push_back(arena_.size());
        arena_ += name;
        arena_ += '\0';
    }
    std::size_t size() const noexcept { return starts_.size(); }
    const char* c_str(std::size_t i) const noexcept { return arena_.data() + starts_[i]; }

private:
    std::string arena_;
    std::vector<std::size_t> starts_;
};

// The member names of one directory, a batch at a time.
class DirNames {
public:
    // dir: opened for reading (O_RDONLY | O_DIRECTORY).
    explicit DirNames(content::Fd dir);
    ~DirNames();
    DirNames(const DirNames&) = delete;
    DirNames& operator=(const DirNames&) = delete;

    // Replaces the batch with up to `max` names ("." and ".." left out).
    // Blocks. Returns an errno value.
    int read(std::size_t max, NameBatch& out);
    bool done() const noexcept { return done_; }
    // The directory's descriptor, for statx beside the names.
    int fd() const noexcept;

private:
    DIR* dir_ = nullptr;
    int error_ = 0;
    bool done_ = false;
};

// Receives the members, one call each; returning false ends the batch.
class MemberSink {
public:
    virtual ~MemberSink() = default;
    // href_head: the parent's href, ending in "/"; info.name is valid only
    // during the call.
    virtual bool add(std::string_view href_head, const ResourceInfo& info) = 0;
};

class TreeWalker {
public:
    // Open directories are bounded: below this depth the walk reports
    // collections without descending into them.
    static constexpr std::size_t kMaxOpenDirs = 64;

    // Every descendant of a collection, depth first, each directory's
    // members right after it. dir: the collection opened for reading
    // (O_RDONLY | O_DIRECTORY); rel: its resource path ("/" for the root);
    // href: its URL, ending in "/".
    TreeWalker(const content::RootFs& fs, content::Fd dir, std::string_view rel, std::string href);

    // Hands members to the sink until it declines one or the walk ends.
    // Blocks: call on the pool. Returns an errno value.
    int step(MemberSink& sink);
    bool done() const noexcept { return frames_.empty(); }

private:
    struct Frame {
        std::unique_ptr<DIR, content::DirCloser> dir;
        std::string rel;   // "" for the root, else "/a/b"
        std::string href;  // ends in "/"
    };

    // Opens `fd` as a frame; an errno value.
    int push(content::Fd fd, std::string rel, std::string href);

    const content::RootFs& fs_;
    int error_ = 0;
    std::vector<Frame> frames_;
    std::string scratch_;  // a link's resource path
};

}  // namespace orvi::webdav
