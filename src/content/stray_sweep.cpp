#include "content/stray_sweep.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "content/dir_names.hpp"
#include "content/fd.hpp"
#include "content/folder_table.hpp"
#include "content/temp_mark.hpp"

namespace orvi::content {

namespace {

// A directory beneath the root by a path of no links at all: one swapped in
// for a directory meanwhile is not walked into.
int open_walked(int root_fd, const std::string& rel) {
    if (rel.empty()) return ::dup(root_fd);
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, root_fd, rel.c_str(), &how, sizeof how));
}

}  // namespace

SweepResult sweep_strays(const std::string& root) {
    SweepResult out;
    // Directories beneath the root ("" is the root), breadth first, each
    // queued as its name only: nothing but the one being read is held open.
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) return out;
    const Fd root_dir(root_fd);
    FolderTable pending("");
    std::string rel;
    std::uint32_t index = FolderTable::kStart;
    for (bool first = true; first || !pending.empty(); first = false) {
        if (!first) index = pending.take(rel);
        const int fd = open_walked(root_fd, rel);
        if (fd < 0) continue;
        const Fd dir(fd);
        DirPtr stream;
        if (open_dir_stream(dir.get(), stream) != 0) continue;
        while (const dirent* e = ::readdir(stream.get())) {
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            if (++out.looked_at > kSweepMembers) {
                out.cut = true;
                return out;
            }
            if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(dir.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode)) {
                    if (pending.waiting() >= kSweepPending) {
                        out.cut = true;
                        continue;
                    }
                    pending.add(index, name);
                    continue;
                }
            }
            if (looks_temporary(name) && temporary_owner(dir.get(), e->d_name) == TempOwner::gone &&
                ::unlinkat(dir.get(), e->d_name, 0) == 0)
                ++out.removed;
        }
    }
    return out;
}

}  // namespace orvi::content
