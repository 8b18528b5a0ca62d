/*
 * Merges changes by path until take hands them over. Once resync_ is set, push drops whatever
 * comes until take returns the lone resync and resets the state.
 */
#include "changes/change_queue.hpp"

namespace orvi::changes {

void ChangeQueue::push(const Change& change) {
    if (resync_) return;
    const auto it = index_.find(change.path);
    if (change.kind != Kind::resync && it != index_.end()) {
        entries_[it->second] = change;
        return;
    }
    // Known paths were handled above, so a full queue still updates them.
    if (change.kind == Kind::resync || entries_.size() >= limit_) {
        entries_.clear();
        index_.clear();
        resync_ = true;
        return;
    }
    index_.emplace(change.path, entries_.size());
    entries_.push_back(change);
}

std::vector<Change> ChangeQueue::take() {
    std::vector<Change> out;
    if (resync_)
        out.push_back({Kind::resync, {}, {}, false});
    else
        out.swap(entries_);
    entries_.clear();
    index_.clear();
    resync_ = false;
    return out;
}

}  // namespace orvi::changes
