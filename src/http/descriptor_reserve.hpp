// What the accept loop does when the process runs out of descriptors: one
// descriptor is held in reserve from the start; when an accept fails with
// EMFILE or ENFILE, the reserve is let go, the waiting connections are
// accepted one at a time with it, told to retry (503, Retry-After) and
// closed, and the reserve is taken back. Clients hear why at once instead of
// waiting in the listen queue, and the loop never spins on a queue it cannot
// empty. Plain POSIX, so it runs on the connection thread without waiting.
#pragma once

namespace orvi::http {

class DescriptorReserve {
public:
    DescriptorReserve() noexcept;
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    bool held() const noexcept { return fd_ >= 0; }
    // Takes the reserve back if it is not held; false when that fails too.
    bool take() noexcept;

    // Answers connections waiting on `listen_fd` with 503 while the reserve
    // lets it accept them. Returns true when the queue was emptied (the loop
    // may wait for the next connection), false when no descriptor could be
    // had (the loop should wait a moment and call again).
    bool refuse_waiting(int listen_fd) noexcept;

private:
    int fd_ = -1;
};

// Whether an accept's errno means the process or the system is out of
// descriptors.
bool out_of_descriptors(int error) noexcept;

}  // namespace orvi::http
