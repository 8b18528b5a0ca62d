// A breadth-first walk's queue of folders: each as its own name and its
// parent's index, not a whole path, so a queued folder costs its name and a
// few bytes however deep it lies. Its path is rebuilt from the chain when
// its turn comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::content {

class FolderTable {
public:
    explicit FolderTable(std::string_view start) : start_(start) {}

    // A folder found in folder `parent` (kStart for the start itself).
    void add(std::uint32_t parent, std::string_view name) {
        folders_.push_back({parent, static_cast<std::uint32_t>(names_.size()),
                            static_cast<std::uint32_t>(name.size())});
        names_.append(name);
    }
    bool empty() const noexcept { return next_ == folders_.size(); }
    // Folders added and not yet taken.
    std::size_t waiting() const noexcept { return folders_.size() - next_; }
    // The next folder in the order found, and its content path.
    std::uint32_t take(std::string& path) {
        const auto index = static_cast<std::uint32_t>(next_++);
        chain_.clear();
        for (std::uint32_t i = index; i != kStart; i = folders_[i].parent) chain_.push_back(i);
        path.assign(start_);
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            if (!path.empty()) path += '/';
            path.append(names_, folders_[*it].name_at, folders_[*it].name_size);
        }
        return index;
    }

    static constexpr std::uint32_t kStart = UINT32_MAX;

private:
    struct Folder {
        std::uint32_t parent;
        std::uint32_t name_at;  // in names_
        std::uint32_t name_size;
    };
    std::string_view start_;
    std::vector<Folder> folders_;
    std::string names_;
    std::size_t next_ = 0;
    std::vector<std::uint32_t> chain_;
};

}  // namespace orvi::content
