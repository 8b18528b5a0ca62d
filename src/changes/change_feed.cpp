#include "changes/change_feed.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <iostream>
#include <nlohmann/json.hpp>

#include "changes/change_queue.hpp"

namespace orvi::changes {

namespace asio = boost::asio;

namespace {

// A comment line this often keeps proxies from closing a quiet stream and
// finds a client that went away.
constexpr auto kHeartbeat = std::chrono::seconds(20);
// How soon a client reconnects after the stream broke (a server restart).
constexpr std::string_view kPreamble = "retry: 1000\n\nevent: ready\ndata: {}\n\n";
constexpr std::string_view kPing = ": ping\n\n";

std::string event_text(const Change& c) {
    if (c.kind == Kind::resync) return "event: resync\ndata: {}\n\n";
    nlohmann::ordered_json data{{"kind", kind_name(c.kind)}, {"path", c.path}};
    if (c.kind == Kind::moved) data["from"] = c.from;
    data["is_dir"] = c.is_dir;
    // Invalid UTF-8 in a name is replaced, never refused.
    return "event: change\ndata: " +
           data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

}  // namespace

// One client's queue and its stream body.
class Listener : public http::BodySource {
public:
    Listener(std::shared_ptr<ChangeFeed> feed, asio::any_io_executor ex, std::size_t queued)
        : feed_(std::move(feed)), wake_(ex), queue_(queued) {}
    ~Listener() override { feed_->leave(this); }

    void push(const Change& c) {
        queue_.push(c);
        wake_.cancel();
    }

    asio::awaitable<std::span<const char>> next(http::error_code& ec) override {
        if (!started_) {
            // "ready" promises that what changes from now on is seen. The
            // first walk can take long (a hung mount: for ever); meanwhile a
            // heartbeat finds a client that went away, which then leaves.
            while (!feed_->watching())
                if (!co_await wait()) co_return std::span<const char>(kPing.data(), kPing.size());
            started_ = true;
            co_return std::span<const char>(kPreamble.data(), kPreamble.size());
        }
        if (queue_.empty()) co_await wait();
        text_.clear();
        for (const Change& c : queue_.take()) text_ += event_text(c);
        if (text_.empty()) text_ = kPing;
        ec = {};
        co_return std::span<const char>(text_.data(), text_.size());
    }

    void wake() { wake_.cancel(); }

private:
    // Until a change arrives (push cancels the timer: true) or the
    // heartbeat is due (false).
    asio::awaitable<bool> wait() {
        wake_.expires_after(kHeartbeat);
        http::error_code ec;
        co_await wake_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return ec == asio::error::operation_aborted;
    }

    std::shared_ptr<ChangeFeed> feed_;
    asio::steady_timer wake_;
    ChangeQueue queue_;
    bool started_ = false;
    std::string text_;
};

ChangeFeed::ChangeFeed(std::string root, http::BlockingPool& pool, FeedLimits limits)
    : root_(std::move(root)), pool_(pool), limits_(limits) {}

ChangeFeed::~ChangeFeed() = default;

asio::awaitable<http::Response> ChangeFeed::stream() {
    auto ex = co_await asio::this_coro::executor;
    if (listeners_.size() >= limits_.listeners)
        co_return http::plain_text(503, "Too many listeners");
    if (!watcher_) {
        executor_ = ex;
        open_ = std::make_shared<bool>(true);
        std::weak_ptr<ChangeFeed> weak = weak_from_this();
        const std::uint64_t generation = ++generation_;
        auto deliver = [weak, ex, generation, mutex = post_mutex_,
                        open = open_](std::vector<Change> batch) {
            std::lock_guard lock(*mutex);
            if (!*open) return;
            asio::post(ex, [weak, generation, batch = std::move(batch)] {
                if (auto feed = weak.lock()) feed->publish(generation, batch);
            });
        };
        try {
            watcher_ = std::make_unique<InotifyWatcher>(root_, limits_.watches, std::move(deliver));
        } catch (const std::system_error& e) {
            std::cerr << "Change feed: " << e.what() << '\n';
            co_return http::plain_text(503, "Changes cannot be watched");
        }
    }
    auto listener = std::make_shared<Listener>(shared_from_this(), ex, limits_.queued);
    listeners_.push_back(listener.get());
    http::Response res;
    res.status = 200;
    res.fields.set("content-type", "text/event-stream");
    res.fields.set("cache-control", "no-store");
    res.body = http::StreamBody{std::move(listener), std::nullopt};
    co_return res;
}

// The watcher's first batch comes once its first walk is done.
void ChangeFeed::publish(std::uint64_t generation, const std::vector<Change>& batch) {
    // Posted by a watcher stopped since.
    if (generation != generation_ || !watcher_) return;
    watching_ = true;
    for (Listener* l : listeners_) {
        for (const Change& c : batch) l->push(c);
        l->wake();
    }
}

void ChangeFeed::leave(Listener* listener) {
    listeners_.remove(listener);
    if (!listeners_.empty() || !watcher_) return;
    {
        std::lock_guard lock(*post_mutex_);
        *open_ = false;
    }
    // Its thread ends at the next folder; the join waits for that folder
    // (on a remote file system, as long as it hangs) and closing the
    // watches takes the kernel a while: neither on this thread. A listener
    // coming meanwhile gets a watcher of its own.
    watcher_->stop();
    pool_.post([watcher = std::move(watcher_)]() mutable noexcept { watcher.reset(); });
    watching_ = false;
}

}  // namespace orvi::changes
