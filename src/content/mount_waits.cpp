/*
 * One process-wide count bounds the places, while a per-thread pointer leads the static checks to
 * the running job's holder.
 */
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
    if (!claim(places_taken, kMountWaitsAtOnce)) return std::nullopt;
    return MountPlace(places_taken);
}

// Saves the outer job's holder, which the destructor puts back.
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
    // With every place taken the holder stays empty: the answer is false, and the next crossing
    // tries again.
    if (std::optional<MountPlace> place = MountPlace::try_take())
        job_holder->emplace(std::move(*place));
    return job_holder->has_value();
}

}  // namespace orvi::content
