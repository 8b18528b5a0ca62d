/*
 * Closes the owned descriptor on destruction and before taking over another one.
 */
#include "content/fd.hpp"

#include <unistd.h>

namespace orvi::content {

Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace orvi::content
