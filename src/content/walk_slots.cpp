#include "content/walk_slots.hpp"

#include <atomic>

namespace orvi::content {

namespace {

// Taken on the connection threads (one per server in tests) and given back
// wherever the walk's owner ends.
std::atomic<std::size_t> walks_running{0};

}  // namespace

std::optional<WalkSlot> WalkSlot::try_take() noexcept {
    std::size_t n = walks_running.load(std::memory_order_relaxed);
    do {
        if (n >= kWalksAtOnce) return std::nullopt;
    } while (!walks_running.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    return WalkSlot();
}

WalkSlot::~WalkSlot() {
    if (held_) walks_running.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace orvi::content
