#include "content/mount_waits.hpp"

#include <atomic>
#include <utility>

namespace orvi::content {

namespace {

std::atomic<std::size_t> places_taken{0};

// The place holder of the job running on this thread, if it opted in.
thread_local std::optional<MountPlace>* job_holder = nullptr;

}  // namespace

std::optional<MountPlace> MountPlace::try_take() noexcept {
    std::size_t n = places_taken.load(std::memory_order_relaxed);
    do {
        if (n >= kMountWaitsAtOnce) return std::nullopt;
    } while (!places_taken.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    return MountPlace();
}

MountPlace::~MountPlace() {
    if (held_) places_taken.fetch_sub(1, std::memory_order_relaxed);
}

MountWaits::MountWaits(std::optional<MountPlace>& holder) noexcept : outer_(job_holder) {
    job_holder = &holder;
}

MountWaits::~MountWaits() {
    job_holder = outer_;
}

bool MountWaits::watching() noexcept {
    return job_holder && !job_holder->has_value();
}

bool MountWaits::may_cross() noexcept {
    if (!watching()) return true;
    if (std::optional<MountPlace> place = MountPlace::try_take())
        job_holder->emplace(std::move(*place));
    return job_holder->has_value();
}

}  // namespace orvi::content
