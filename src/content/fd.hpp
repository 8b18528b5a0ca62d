// An owned file descriptor, closed when it goes.
#pragma once

#include <utility>

namespace orvi::content {

// Owns one descriptor, with -1 standing for none. Moving from it or calling release() leaves -1
// behind, so the descriptor is not closed twice; get() keeps ownership here.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) noexcept : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

}  // namespace orvi::content
