// Removing the temporary files a crashed server left behind: a walk of the
// content tree at start-up that unlinks every file marked as a temporary of
// a server no longer running (temp_mark.hpp), and nothing else. Links are
// never followed. Bounded by members looked at and directories waiting, so
// a huge tree costs a bounded walk; what lies beyond is swept at a later
// start. Blocks: run it on the blocking pool.
#pragma once

#include <cstddef>
#include <string>

namespace orvi::content {

// Members looked at, and directories waiting to be walked, at most.
inline constexpr std::size_t kSweepMembers = 1'000'000;
inline constexpr std::size_t kSweepPending = 100'000;

struct SweepResult {
    std::size_t removed = 0;
    std::size_t looked_at = 0;
    bool cut = false;  // a bound was reached
};

SweepResult sweep_strays(const std::string& root);

}  // namespace orvi::content
