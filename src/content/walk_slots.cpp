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
    if (!claim(count, kWalksAtOnce)) return std::nullopt;
    return WalkSlot(count);
}

}  // namespace orvi::content
