#include "content/tree_failures.hpp"

namespace orvi::content {

void TreeFailures::add(std::string_view path, bool collection, int error) {
    // The first is always listed, however deep: it is what a short answer
    // names.
    const bool room = listed_.size() == count_ &&
                      (listed_.empty() || (listed_.size() < kListedFailures &&
                                           bytes_ + path.size() <= kListedFailureBytes));
    ++count_;
    if (!room) return;
    bytes_ += path.size();
    listed_.push_back({std::string(path), collection, error});
}

}  // namespace orvi::content
