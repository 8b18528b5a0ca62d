// The members of a tree operation (a removal, a copy) that failed, for its
// answer. Only the first ones are kept: a tree of a million members that all
// stay would otherwise hold a million paths until the answer is written. The
// rest are counted, so the answer can still say how many it leaves out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::content {

// What one operation lists at most: members, and the bytes of their paths
// (a path may be as long as PATH_MAX).
inline constexpr std::size_t kListedFailures = 1000;
inline constexpr std::size_t kListedFailureBytes = 256 * 1024;

// A member of a tree operation that failed.
struct TreeFailure {
    std::string path;  // resource path ("/a/b")
    bool collection = false;
    int error = 0;
};

class TreeFailures {
public:
    // Lists the failure while both bounds allow and nothing was left out
    // before it (the list is always the first ones), else only counts it.
    // The first failure is always listed.
    void add(std::string_view path, bool collection, int error);

    bool empty() const noexcept { return count_ == 0; }
    std::size_t count() const noexcept { return count_; }
    const std::vector<TreeFailure>& listed() const noexcept { return listed_; }
    std::size_t unlisted() const noexcept { return count_ - listed_.size(); }

private:
    std::vector<TreeFailure> listed_;
    std::size_t bytes_ = 0;
    std::size_t count_ = 0;
};

}  // namespace orvi::content
