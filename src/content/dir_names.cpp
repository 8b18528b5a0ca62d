/*
 * Lists directories through DIR streams. DirNames takes over its descriptor and keeps a failed
 * open in error_, which read later returns with done_ set.
 */
#include "content/dir_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "content/temp_mark.hpp"

namespace orvi::content {

int open_dir_stream(int dir_fd, DirPtr& out) {
    // The duplicate shares its read position with dir_fd.
    const int stream_fd = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (stream_fd < 0) return errno;
    out.reset(::fdopendir(stream_fd));
    if (!out) {
        const int err = errno;
        ::close(stream_fd);
        return err;
    }
    return 0;
}

DirNames::DirNames(Fd dir) {
    dir_ = ::fdopendir(dir.get());
    if (dir_) {
        dir.release();  // closedir closes it
    } else {
        error_ = errno;
    }
}

DirNames::~DirNames() {
    if (dir_) ::closedir(dir_);
}

int DirNames::fd() const noexcept {
    return dir_ ? ::dirfd(dir_) : -1;
}

int DirNames::read(std::size_t max, NameBatch& out) {
    out.clear();
    if (error_) {
        done_ = true;
        return error_;
    }
    while (out.size() < max) {
        // readdir returns null at the end and on failure alike; with errno cleared before each
        // call, 0 means the end.
        errno = 0;
        const dirent* e = ::readdir(dir_);
        if (!e) {
            done_ = true;
            return errno;
        }
        const std::string_view name = e->d_name;
        // The server's own temporary files are never shown.
        if (name != "." && name != ".." && !is_temporary(::dirfd(dir_), e->d_name)) out.add(name);
    }
    // A full batch leaves done_ false even if no names remain; the next read finds that out.
    return 0;
}

}  // namespace orvi::content
