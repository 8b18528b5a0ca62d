// Watches every folder beneath a root with inotify on a thread of its own
// and hands what it reads, as changes with content paths, to `deliver`
// (called on that thread). New folders are watched as they appear, moved
// ones keep their watches under the new name, folders moved out of the
// root are let go. At most kMaxWatches folders: beyond that, and when the
// kernel's queue overflowed, a resync change says that changes were lost.
// Hidden upload names (".<leaf>.upload-XXXXXX") are never reported.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "changes/change.hpp"

namespace orvi::changes {

inline constexpr std::size_t kMaxWatches = 8192;

class InotifyWatcher {
public:
    using Deliver = std::function<void(std::vector<Change>)>;

    // Throws std::system_error when inotify cannot be set up.
    // `max_watches`: at most this many folders (kMaxWatches in the server).
    InotifyWatcher(std::string root, std::size_t max_watches, Deliver deliver);
    // Stops the thread and joins it, which waits for the folder it is on
    // (on a remote file system, for as long as that hangs): on the pool.
    ~InotifyWatcher();
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    // Tells the thread to end (it stops between folders) without waiting
    // for it; idempotent. Never blocks.
    void stop() noexcept;

private:
    void run();
    // Watches `rel` and the folders beneath it; false once out of watches.
    bool watch_tree(const std::string& rel, std::vector<Change>& out);
    void forget_tree(const std::string& rel);
    void rename_tree(const std::string& from, const std::string& to);
    void read_events(std::vector<Change>& out);
    // A MOVED_FROM without its MOVED_TO: the name left the watched tree.
    void flush_moved_from(std::vector<Change>& out);

    struct MovedFrom {
        std::uint32_t cookie;
        std::string path;
        bool is_dir;
        bool hidden;
    };

    std::string root_;
    std::size_t max_watches_;
    Deliver deliver_;
    int inotify_ = -1;
    int stop_ = -1;                              // an eventfd: written once to end the thread
    std::unordered_map<int, std::string> dirs_;  // watch descriptor → folder
    bool full_ = false;                          // out of watches once
    std::optional<MovedFrom> moved_from_;        // waiting for its MOVED_TO
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

}  // namespace orvi::changes
