// One listener's changes not yet sent: at most `limit` paths, one entry per
// path in the order each path first changed (a later change of a path
// replaces its entry). A change that does not fit, or a resync, empties
// the queue and leaves one resync: the listener must look again.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "changes/change.hpp"

namespace orvi::changes {

class ChangeQueue {
public:
    explicit ChangeQueue(std::size_t limit) : limit_(limit) {}

    void push(const Change& change);
    bool empty() const noexcept { return !resync_ && entries_.empty(); }
    // Everything queued, oldest first (a resync alone when one came), and
    // the queue empty again.
    std::vector<Change> take();

private:
    std::size_t limit_;
    std::vector<Change> entries_;
    std::unordered_map<std::string, std::size_t> index_;
    bool resync_ = false;
};

}  // namespace orvi::changes
