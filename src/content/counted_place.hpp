// One of a fixed number of places, counted in an atomic the whole process
// shares: held by the object, given back when it goes. The kinds of places
// (walks of whole trees, waits on other mounts) each name their count and
// their limit.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace orvi::content {

class CountedPlace {
public:
    CountedPlace(CountedPlace&& other) noexcept : taken_(std::exchange(other.taken_, nullptr)) {}
    CountedPlace& operator=(CountedPlace&&) = delete;
    CountedPlace(const CountedPlace&) = delete;
    ~CountedPlace() {
        if (taken_) taken_->fetch_sub(1, std::memory_order_relaxed);
    }

protected:
    // Counts one more in `taken` unless `limit` are taken already. Taken on
    // any thread, given back on any other.
    static bool claim(std::atomic<std::size_t>& taken, std::size_t limit) noexcept {
        std::size_t n = taken.load(std::memory_order_relaxed);
        do {
            if (n >= limit) return false;
        } while (!taken.compare_exchange_weak(n, n + 1, std::memory_order_relaxed));
        return true;
    }
    explicit CountedPlace(std::atomic<std::size_t>& taken) noexcept : taken_(&taken) {}

private:
    std::atomic<std::size_t>* taken_;  // null once moved from
};

}  // namespace orvi::content
