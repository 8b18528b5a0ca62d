#include "content/dir_names.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace orvi::content {

int open_dir_stream(int dir_fd, DirPtr& out) {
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

}  // namespace orvi::content
