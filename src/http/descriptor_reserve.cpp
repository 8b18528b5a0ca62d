#include "http/descriptor_reserve.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace orvi::http {

namespace {

// At most this many connections are refused per call: the loop goes back to
// its other work in between.
constexpr int kRefusalsPerCall = 64;

// Written by the transport itself: no handler or layer runs without a
// descriptor to spare.
constexpr std::string_view kRefusal =
    "HTTP/1.1 503 Service Unavailable\r\n"
    "content-type: text/plain; charset=utf-8\r\n"
    "content-length: 35\r\n"
    "retry-after: 1\r\n"
    "connection: close\r\n"
    "\r\n"
    "Too many open files, try again soon";

void refuse(int fd) noexcept {
    // The client's request, if it is here, is read first: closing with it
    // unread would reset the connection and could destroy the answer.
    char scratch[4096];
    while (::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0) {
    }
    [[maybe_unused]] auto sent =
        ::send(fd, kRefusal.data(), kRefusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

}  // namespace

bool out_of_descriptors(int error) noexcept {
    return error == EMFILE || error == ENFILE;
}

DescriptorReserve::DescriptorReserve() noexcept {
    take();
}

DescriptorReserve::~DescriptorReserve() {
    if (fd_ >= 0) ::close(fd_);
}

bool DescriptorReserve::take() noexcept {
    if (fd_ < 0) fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

bool DescriptorReserve::refuse_waiting(int listen_fd) noexcept {
    for (int i = 0; i < kRefusalsPerCall; ++i) {
        if (!take()) return false;
        ::close(fd_);
        fd_ = -1;
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        const int error = errno;
        if (fd >= 0) refuse(fd);
        // Another thread may have taken the freed descriptor first; then
        // taking the reserve back fails too and the caller waits.
        if (!take()) return false;
        if (fd < 0) return !out_of_descriptors(error);
    }
    return true;
}

}  // namespace orvi::http
