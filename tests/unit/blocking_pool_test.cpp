// The blocking pool's hand-offs: every job runs once and resumes its caller
// on the caller's own context, a job never waits behind a running one while
// a worker sleeps, wait_idle covers a job until its resumption is handed
// over, and destruction finishes what was queued.
#include "http/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvi::http {
namespace {

namespace asio = boost::asio;

// Waits until `count` threads have arrived. Gives up after ten seconds
// (returning false) so that a pool which never runs a job fails the test
// instead of hanging it; nothing here depends on how fast anything is.
class Gather {
public:
    explicit Gather(int count) : left_(count) {}
    bool arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--left_ <= 0) all_.notify_all();
        return all_.wait_for(lock, std::chrono::seconds(10), [&] { return left_ <= 0; });
    }
    void arrive() {
        std::lock_guard lock(mutex_);
        if (--left_ <= 0) all_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable all_;
    int left_;
};

// Coroutines spawned on their own context, run by a thread of their own.
class ContextThread {
public:
    template <typename Task>
    void spawn(Task task) {
        asio::co_spawn(ioc_, std::move(task), [this](std::exception_ptr e) {
            if (e) failures_.fetch_add(1);
        });
    }
    void start() {
        thread_ = std::thread([this] {
            id_ = std::this_thread::get_id();
            ioc_.run();
        });
    }
    // run() returns only once every coroutine is done: a pending hop holds
    // work on the context.
    void join() { thread_.join(); }

    asio::io_context& ioc() { return ioc_; }
    bool on_own_thread() {
        return std::this_thread::get_id() == id_ && ioc_.get_executor().running_in_this_thread();
    }
    int failures() const { return failures_.load(); }

private:
    asio::io_context ioc_{1};
    std::thread thread_;
    std::thread::id id_;
    std::atomic<int> failures_{0};
};

TEST(BlockingPool, EveryJobRunsOnceAndResumesOnItsCallersContext) {
    constexpr int kContexts = 3, kCoroutines = 40, kHops = 30;
    constexpr int kPosters = 4, kPosts = 2000;
    constexpr int kHopJobs = kContexts * kCoroutines * kHops;
    BlockingPool pool;
    std::vector<std::atomic<int>> hop_runs(kHopJobs), post_runs(kPosters * kPosts);
    std::atomic<int> wrong_result{0}, wrong_thread{0}, on_caller{0};

    std::vector<std::unique_ptr<ContextThread>> contexts;
    for (int c = 0; c < kContexts; ++c) {
        ContextThread* ctx = contexts.emplace_back(std::make_unique<ContextThread>()).get();
        for (int k = 0; k < kCoroutines; ++k) {
            ctx->spawn([&, ctx, c, k]() -> asio::awaitable<void> {
                for (int h = 0; h < kHops; ++h) {
                    const int job = (c * kCoroutines + k) * kHops + h;
                    const int got = co_await pool.run([&, ctx, job] {
                        if (ctx->on_own_thread()) on_caller.fetch_add(1);
                        hop_runs[job].fetch_add(1);
                        return job * 2;
                    });
                    if (got != job * 2) wrong_result.fetch_add(1);
                    if (!ctx->on_own_thread()) wrong_thread.fetch_add(1);
                }
            });
        }
    }
    for (auto& ctx : contexts) ctx->start();
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPosts; ++i)
                pool.post([&, job = p * kPosts + i] { post_runs[job].fetch_add(1); });
        });
    for (auto& t : posters) t.join();
    for (auto& ctx : contexts) {
        ctx->join();
        EXPECT_EQ(ctx->failures(), 0);
    }
    pool.wait_idle();

    int hops_not_once = 0, posts_not_once = 0;
    for (auto& n : hop_runs) hops_not_once += n.load() != 1;
    for (auto& n : post_runs) posts_not_once += n.load() != 1;
    EXPECT_EQ(hops_not_once, 0);
    EXPECT_EQ(posts_not_once, 0);
    EXPECT_EQ(wrong_result.load(), 0);
    EXPECT_EQ(wrong_thread.load(), 0) << "a caller resumed off its own context";
    EXPECT_EQ(on_caller.load(), 0) << "a job ran on its caller's thread";
}

TEST(BlockingPool, ExceptionsAndResultsReachTheCaller) {
    BlockingPool pool(2);
    ContextThread ctx;
    std::string caught;
    std::unique_ptr<int> moved;
    bool after_void = false;
    ctx.spawn([&]() -> asio::awaitable<void> {
        try {
            co_await pool.run([]() -> int { throw std::runtime_error("disk on fire"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        moved = co_await pool.run([] { return std::make_unique<int>(7); });
        co_await pool.run([&] { after_void = true; });
    });
    ctx.start();
    ctx.join();
    EXPECT_EQ(ctx.failures(), 0);
    EXPECT_EQ(caught, "disk on fire");
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, 7);
    EXPECT_TRUE(after_void);
}

// Jobs that can only finish together, posted while an earlier job is
// already running and will not end before them: each needs a worker of its
// own at once, so a pool that counts a running worker as free, or wakes one
// sleeper for a burst of posts, never lets them meet.
struct TogetherCase {
    const char* name;
    std::size_t threads;
    int later_jobs;  // posted at once after the first has started
    bool hops;       // through run() from a coroutine, else post()
};

class BlockingPoolTogether : public ::testing::TestWithParam<TogetherCase> {};

TEST_P(BlockingPoolTogether, NoJobWaitsBehindARunningOneWhileAWorkerSleeps) {
    const TogetherCase& tc = GetParam();
    BlockingPool pool(tc.threads);
    // Warm the pool up so its workers have gone to sleep in between.
    for (int round = 0; round < 3; ++round) {
        Gather all(static_cast<int>(tc.threads));
        std::atomic<int> met{0};
        for (std::size_t i = 0; i < tc.threads; ++i)
            pool.post([&] { met += all.arrive_and_wait(); });
        pool.wait_idle();
        ASSERT_EQ(met.load(), static_cast<int>(tc.threads)) << "round " << round;
    }

    Gather started(2), together(tc.later_jobs + 1);
    std::atomic<int> met{0};
    auto first = [&] {
        started.arrive();
        met += together.arrive_and_wait();
    };
    auto later = [&] { met += together.arrive_and_wait(); };
    ContextThread ctx;
    if (tc.hops) {
        ctx.spawn([&]() -> asio::awaitable<void> { co_await pool.run(first); });
        ctx.start();
    } else {
        pool.post(first);
    }
    ASSERT_TRUE(started.arrive_and_wait());
    if (tc.hops) {
        // From the context's thread, as a connection would post them.
        asio::post(ctx.ioc(), [&] {
            for (int i = 0; i < tc.later_jobs; ++i)
                ctx.spawn([&]() -> asio::awaitable<void> { co_await pool.run(later); });
        });
        ctx.join();
        EXPECT_EQ(ctx.failures(), 0);
    }
    if (!tc.hops)
        for (int i = 0; i < tc.later_jobs; ++i) pool.post(later);
    pool.wait_idle();
    EXPECT_EQ(met.load(), tc.later_jobs + 1) << "some jobs never ran beside the others";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockingPoolTogether,
    ::testing::Values(TogetherCase{"one_after_a_long_job", 2, 1, false},
                      TogetherCase{"burst_after_a_long_job", 4, 3, false},
                      TogetherCase{"burst_needing_every_worker", 16, 15, false},
                      TogetherCase{"hop_after_a_long_hop", 2, 1, true},
                      TogetherCase{"burst_of_hops_after_a_long_hop", 16, 15, true}),
    [](const auto& info) { return std::string(info.param.name); });

// wait_idle returns only once every resumption is with its context: a
// context that has not run meanwhile then resumes them all in one poll.
TEST(BlockingPool, WaitIdleCoversAJobUntilItsResumptionIsHandedOver) {
    constexpr int kCallers = 64;
    BlockingPool pool(4);
    asio::io_context ioc(1);
    int resumed = 0;
    for (int i = 0; i < kCallers; ++i)
        asio::co_spawn(
            ioc,
            [&]() -> asio::awaitable<void> {
                co_await pool.run(
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
                ++resumed;
            },
            asio::detached);
    ioc.poll();  // every caller has posted its hop
    pool.wait_idle();
    ioc.poll();
    EXPECT_EQ(resumed, kCallers);
}

// Destroying the pool runs what is still queued, jobs posted by those jobs
// included; their callers resume once their context runs, or are destroyed
// with a context that never runs again.
TEST(BlockingPool, DestructionFinishesQueuedWork) {
    for (const bool run_context_after : {true, false}) {
        SCOPED_TRACE(run_context_after ? "context run after" : "context destroyed unrun");
        constexpr int kCallers = 20, kPosts = 100;
        auto ioc = std::make_unique<asio::io_context>(1);
        int resumed = 0;
        std::atomic<int> ran{0};
        {
            BlockingPool pool(1);
            Gather release(2);
            pool.post([&] {
                release.arrive_and_wait();
                pool.post([&] { ran.fetch_add(1); });  // while the pool is being destroyed
            });
            for (int i = 0; i < kPosts; ++i) pool.post([&] { ran.fetch_add(1); });
            for (int i = 0; i < kCallers; ++i)
                asio::co_spawn(
                    *ioc,
                    [&]() -> asio::awaitable<void> {
                        co_await pool.run([&] { ran.fetch_add(1); });
                        ++resumed;
                    },
                    asio::detached);
            ioc->poll();
            release.arrive();
        }
        EXPECT_EQ(ran.load(), kPosts + 1 + kCallers);
        if (run_context_after) {
            ioc->poll();
            EXPECT_EQ(resumed, kCallers);
        }
        ioc.reset();  // the sanitizer build reports a resumption leaked here
        EXPECT_EQ(resumed, run_context_after ? kCallers : 0);
    }
}

}  // namespace
}  // namespace orvi::http
