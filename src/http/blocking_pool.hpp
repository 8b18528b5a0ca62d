// The pool for blocking work (file-system calls), apart from the one thread
// that runs every connection.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "http/completion_queue.hpp"
#include "http/worker_threads.hpp"

namespace orvi::http {

// Threads are started at once, so the pool stays well below the 512 allowed;
// callers move a large block of work per hop.
inline constexpr std::size_t kBlockingThreads = 16;
// Workers of their own for metadata work (statuses, listings, the members
// of a PROPFIND): answers that need no file's contents never queue behind
// reads and writes that hold every data worker.
inline constexpr std::size_t kMetadataThreads = 4;

class BlockingPool {
public:
    explicit BlockingPool(std::size_t threads = kBlockingThreads,
                          std::size_t metadata_threads = kMetadataThreads)
        : workers_(threads), metadata_workers_(metadata_threads) {}

    // Runs fn on the pool and resumes the caller on its own executor; an
    // exception from fn is rethrown in the caller. The caller is a
    // coroutine on an io_context's own executor (not a strand), as every
    // one spawned on the context is.
    template <typename Fn>
    auto run(Fn fn) -> boost::asio::awaitable<std::invoke_result_t<Fn&>> {
        return run_on(workers_, std::move(fn));
    }

    // As run, on the metadata workers: for work that reads no file's
    // contents and writes nothing.
    template <typename Fn>
    auto run_metadata(Fn fn) -> boost::asio::awaitable<std::invoke_result_t<Fn&>> {
        return run_on(metadata_workers_, std::move(fn));
    }

    // Runs fn on the pool with nobody waiting for it (a helper that joins
    // a job already running); fn must not throw.
    template <typename Fn>
    void post(Fn fn) {
        in_flight_.fetch_add(1, std::memory_order_relaxed);
        workers_.post(*new Detached<Fn>(*this, std::move(fn)), false);
    }

    // `owner` (a file's descriptor, say) let go of on the pool when the
    // returned pointer's last copy goes: the last close of a file unlinked
    // meanwhile frees its blocks, which can take long for a large one.
    std::shared_ptr<const void> released_here(std::shared_ptr<const void> owner) {
        const void* raw = owner.get();
        return std::shared_ptr<const void>(raw, [this, owner](const void*) mutable {
            post([held = std::move(owner)]() mutable { held.reset(); });
        });
    }

    // Waits until no job is running or queued. A job holds work on its
    // caller's io_context until it has handed over the caller's resumption,
    // so whoever destroys an io_context while the pool lives on (a test
    // server shutting down) waits for this first.
    void wait_idle() const noexcept {
        while (in_flight_.load(std::memory_order_acquire) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    void finished_one() noexcept { in_flight_.fetch_sub(1, std::memory_order_release); }

    template <typename Fn>
    auto run_on(WorkerThreads& workers, Fn fn)
        -> boost::asio::awaitable<std::invoke_result_t<Fn&>> {
        using Result = std::invoke_result_t<Fn&>;
        CompletionQueue& home = CompletionQueue::of(co_await boost::asio::this_coro::executor);
        if constexpr (std::is_void_v<Result>) {
            co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                 void(std::exception_ptr)>(
                [&](auto handler) { post_hop(workers, home, std::move(handler), [&]() { fn(); }); },
                boost::asio::use_awaitable);
        } else {
            std::optional<Result> out;
            co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                 void(std::exception_ptr)>(
                [&](auto handler) {
                    post_hop(workers, home, std::move(handler), [&]() { out.emplace(fn()); });
                },
                boost::asio::use_awaitable);
            co_return std::move(*out);
        }
    }

    // One hop of run(): made and destroyed on the caller's thread, run on a
    // worker in between. The caller's frame (and so the work's references
    // into it) stays alive until the handler resumes it.
    template <typename Handler, typename Work>
    class Hop final : public PoolJob, public Resumption {
    public:
        Hop(BlockingPool& pool, CompletionQueue& home, Handler handler, Work work)
            : pool_(pool),
              home_(home),
              guard_(boost::asio::make_work_guard(home.executor())),
              handler_(std::move(handler)),
              work_(std::move(work)) {}

        void run() noexcept override {
            try {
                work_();
            } catch (...) {
                error_ = std::current_exception();
            }
            // Once handed over, the hop belongs to the caller's thread.
            BlockingPool& pool = pool_;
            auto guard = std::move(guard_);
            home_.hand_over(*this);
            guard.reset();
            pool.finished_one();
        }

        void resume() override {
            Handler handler = std::move(handler_);
            std::exception_ptr error = std::move(error_);
            delete this;
            std::move(handler)(error);
        }

        void discard() noexcept override { delete this; }

    private:
        BlockingPool& pool_;
        CompletionQueue& home_;
        boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard_;
        Handler handler_;
        Work work_;
        std::exception_ptr error_;
    };

    template <typename Fn>
    class Detached final : public PoolJob {
    public:
        Detached(BlockingPool& pool, Fn fn) : pool_(pool), fn_(std::move(fn)) {}
        void run() noexcept override {
            fn_();
            BlockingPool& pool = pool_;
            delete this;
            pool.finished_one();
        }

    private:
        BlockingPool& pool_;
        Fn fn_;
    };

    template <typename Handler, typename Work>
    void post_hop(WorkerThreads& workers, CompletionQueue& home, Handler handler, Work work) {
        auto* hop = new Hop<Handler, Work>(*this, home, std::move(handler), std::move(work));
        in_flight_.fetch_add(1, std::memory_order_relaxed);
        home.expect();
        workers.post(*hop);
    }

    std::atomic<int> in_flight_{0};
    // Last: joined before the count goes.
    WorkerThreads workers_;
    WorkerThreads metadata_workers_;
};

}  // namespace orvi::http
