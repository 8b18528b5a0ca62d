// How many breadth-first walks of whole trees (finding by name, counting a
// folder's members) may run at once, in the whole process. Each may hold up
// to its members bound of queued folders, so the count bounds what they can
// take together; a request beyond it is told to retry rather than queued.
#pragma once

#include <cstddef>
#include <optional>

namespace orvi::content {

inline constexpr std::size_t kWalksAtOnce = 4;

// One of the kWalksAtOnce places, held for the length of a walk.
class WalkSlot {
public:
    // A place, or nothing when all are taken.
    static std::optional<WalkSlot> try_take() noexcept;

    WalkSlot(WalkSlot&& other) noexcept : held_(other.held_) { other.held_ = false; }
    WalkSlot& operator=(WalkSlot&&) = delete;
    WalkSlot(const WalkSlot&) = delete;
    ~WalkSlot();

private:
    WalkSlot() noexcept = default;
    bool held_ = true;
};

}  // namespace orvi::content
