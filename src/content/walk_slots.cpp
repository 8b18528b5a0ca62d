#include "content/walk_slots.hpp"

#include <atomic>

namespace orvi::content {

namespace {

// Taken on the connection threads (one per server in tests) or on the pool,
// and given back wherever the walk's owner ends.
std::atomic<std::size_t> walks_running[2];

std::atomic<std::size_t>& running(WalkKind kind) {
    return walks_running[kind == WalkKind::reading ? 0 : 1];
}

}  // namespace

std::optional<WalkSlot> WalkSlot::try_take(WalkKind kind) noexcept {
    std::atomic<std::size_t>& count = running(kind);
    std::size_t n = count.load(std::memory_order_relaxed);
    do {
        if (n >= kWalksAtOnce) return std::nullopt;
    } while (!count.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
    return WalkSlot(kind);
}

WalkSlot::~WalkSlot() {
    if (held_) running(kind_).fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace orvi::content
