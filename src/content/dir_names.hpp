// Reading the names in a directory.
#pragma once

#include <dirent.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/fd.hpp"

namespace orvi::content {

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// A directory stream over a duplicate of dir_fd, which stays open for the
// *at calls (closedir closes the descriptor it was given). Returns an errno.
int open_dir_stream(int dir_fd, DirPtr& out);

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

// The member names of one directory, a batch at a time, in directory order:
// one pool hop reads many names, and nothing but the open directory is held
// whatever its size.
class DirNames {
public:
    // dir: opened for reading (O_RDONLY | O_DIRECTORY).
    explicit DirNames(Fd dir);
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

}  // namespace orvi::content
