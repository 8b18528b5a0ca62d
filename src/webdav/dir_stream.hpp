// The members of a collection, or a whole tree, with the status their
// properties are computed from, read beneath the root in batches: one pool
// hop reads and stats many entries (a collection's names come from
// content::DirNames).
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
