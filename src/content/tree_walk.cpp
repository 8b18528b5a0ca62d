/*
 * Drives the walk from a table of waiting folders instead of recursion: run opens the start
 * folder, members sorts the names of one folder and shows each to the visitor, and folders to
 * descend into wait in a FolderTable that run drains until it is empty or the walk is ended early.
 * The member count, the deadline and the set of folders already queued span the whole walk, so a
 * Walk serves one run.
 */
#include "content/tree_walk.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/dir_names.hpp"
#include "content/file_id.hpp"
#include "content/folder_table.hpp"

namespace orvi::content {

namespace {

using Clock = std::chrono::steady_clock;

// An empty dir adds no slash: "" and "a" give "a", while "a/b" and "c" give "a/b/c".
std::string member_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty()) out += '/';
    out += name;
    return out;
}

// Holds references to the file system, the bounds and the visitor, so all three must outlive it.
class Walk {
public:
    Walk(const RootFs& fs, bool follow_links, const WalkBounds& bounds,
         const std::function<Visit(const WalkMember&)>& visit)
        : fs_(fs),
          follow_(follow_links),
          bounds_(bounds),
          deadline_(Clock::now() + bounds.time),
          visit_(visit) {}

    int run(std::string_view start, WalkEnd& end) {
        Fd dir;
        if (int err = fs_.open(start, O_RDONLY | O_DIRECTORY, 0, dir)) return err;
        struct stat st;
        if (::fstat(dir.get(), &st) != 0) return errno;
        // The start counts as walked, so a link further down that leads back to it is not queued
        // again.
        visited_.insert(id_of(st));
        FolderTable folders(start);
        std::string path(start);
        end = members(path, FolderTable::kStart, std::move(dir), folders);
        while (end == WalkEnd::complete && !folders.empty()) {
            const std::uint32_t index = folders.take(path);
            if (Clock::now() >= deadline_) {
                end = WalkEnd::time;
                break;
            }
            Fd sub;
            const int flags = O_RDONLY | O_DIRECTORY | (follow_ ? 0 : O_NOFOLLOW);
            // A folder that vanished, or without follow_ was replaced by a link since it was
            // queued, fails to open here and is skipped; end stays complete and the loop goes on.
            if (fs_.open(path, flags, 0, sub) == 0)
                end = members(path, index, std::move(sub), folders);
        }
        return 0;
    }

private:
    // The members of one folder; subfolders to walk go to the table.
    WalkEnd members(const std::string& path, std::uint32_t index, Fd dir_fd, FolderTable& folders) {
        DirNames reader(std::move(dir_fd));
        NameBatch batch;
        // One name beyond the budget, so that a cut is noticed, not guessed.
        if (reader.read(bounds_.members - seen_ + 1, batch) != 0) return WalkEnd::complete;
        std::vector<std::string_view> names;
        names.reserve(batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) names.emplace_back(batch.c_str(i));
        std::sort(names.begin(), names.end());
        const int dir = reader.fd();
        for (const std::string_view name : names) {
            // With a budget of 3 and a folder of 5 names, up to 4 are read, 3 are visited and the
            // fourth ends the walk here; a folder of exactly 3 runs out of names first and stays
            // complete.
            if (seen_ == bounds_.members) return WalkEnd::members;
            if (Clock::now() >= deadline_) return WalkEnd::time;
            // Counted before the stat, so vanished names and links that lead nowhere use up the
            // budget too.
            ++seen_;
            struct stat st;
            // Each name ends in its NUL in the batch.
            if (::fstatat(dir, name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool link = S_ISLNK(st.st_mode);
            // resolve overwrites st with the target's, which lets a link to a folder pass the
            // S_ISDIR test below.
            if (link && follow_ && !resolve(member_path(path, name), st)) continue;
            const Visit v = visit_(WalkMember{path, name, st});
            if (v == Visit::stop) return WalkEnd::stopped;
            // The insert comes last, so a folder is recorded only when it is queued: one answered
            // with next can still be walked if met again through another link.
            if (v == Visit::descend && S_ISDIR(st.st_mode) && visited_.insert(id_of(st)).second)
                folders.add(index, name);
        }
        return WalkEnd::complete;
    }

    // What a link leads to, beneath the root only.
    bool resolve(const std::string& path, struct stat& st) const {
        Fd target;
        return fs_.open(path, O_PATH, 0, target) == 0 && ::fstat(target.get(), &st) == 0;
    }

    const RootFs& fs_;
    const bool follow_;
    const WalkBounds& bounds_;
    const Clock::time_point deadline_;
    const std::function<Visit(const WalkMember&)>& visit_;
    std::size_t seen_ = 0;
    std::set<FileId> visited_;
};

}  // namespace

int walk_tree(const RootFs& fs, std::string_view dir, bool follow_links, const WalkBounds& bounds,
              const std::function<Visit(const WalkMember&)>& visit, WalkEnd& end) {
    // Set first, because run leaves end untouched when the start cannot be opened.
    end = WalkEnd::complete;
    return Walk(fs, follow_links, bounds, visit).run(dir, end);
}

}  // namespace orvi::content
