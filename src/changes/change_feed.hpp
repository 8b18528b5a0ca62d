// The changes beneath the content root, for every client that listens
// (GET /api/events). One inotify watcher (inotify_watcher.hpp), started by
// the first listener and stopped after the last, feeds every listener's
// queue; all but the watcher's own thread is the network thread's (the
// watcher is stopped there, and joined on the blocking pool). Each
// queue holds at most kMaxQueued paths, one entry per path (a later change
// of a path replaces its earlier one); a full queue is emptied and
// replaced by one resync. At most kMaxListeners listen at once.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "changes/change.hpp"
#include "changes/inotify_watcher.hpp"
#include "http/blocking_pool.hpp"
#include "http/message.hpp"

namespace orvi::changes {

inline constexpr std::size_t kMaxQueued = 512;
inline constexpr std::size_t kMaxListeners = 64;

// The bounds, smaller in tests that reach them.
struct FeedLimits {
    std::size_t watches = kMaxWatches;
    std::size_t queued = kMaxQueued;
    std::size_t listeners = kMaxListeners;
};

class Listener;

class ChangeFeed : public std::enable_shared_from_this<ChangeFeed> {
public:
    // `pool`: where a watcher no longer needed is joined and closed.
    ChangeFeed(std::string root, http::BlockingPool& pool, FeedLimits limits = {});
    ~ChangeFeed();

    // The event stream for one client: 200 with a text/event-stream body
    // that lasts until the client goes, 503 when too many listen already
    // or the watcher cannot start. On the network thread.
    http::asio::awaitable<http::Response> stream();

    // Once the watcher has watched every folder it could: until then a
    // listener's stream waits before its "ready" event.
    bool watching() const noexcept { return watching_; }

private:
    friend class Listener;
    void publish(std::uint64_t generation, const std::vector<Change>& batch);
    void leave(Listener* listener);

    std::string root_;
    http::BlockingPool& pool_;
    FeedLimits limits_;
    bool watching_ = false;
    std::uint64_t generation_ = 0;  // of the watcher now running
    std::optional<boost::asio::any_io_executor> executor_;
    std::list<Listener*> listeners_;
    // The watcher posts its batches while `open_` holds, under the mutex, so
    // nothing reaches the executor once the watcher is being stopped.
    std::shared_ptr<std::mutex> post_mutex_ = std::make_shared<std::mutex>();
    std::shared_ptr<bool> open_;
    std::unique_ptr<InotifyWatcher> watcher_;
};

}  // namespace orvi::changes
