// The pool for blocking work (file-system calls), apart from the one thread
// that runs every connection.
#pragma once

#include <atomic>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace orvi::http {

// Threads are started at once, so the pool stays well below the 512 allowed;
// callers move a large block of work per hop (a round trip costs 100-350 us).
inline constexpr std::size_t kBlockingThreads = 16;

class BlockingPool {
public:
    explicit BlockingPool(std::size_t threads = kBlockingThreads) : pool_(threads) {}

    // Runs fn on the pool and resumes the caller on its own executor; an
    // exception from fn is rethrown in the caller.
    template <typename Fn>
    auto run(Fn fn) -> boost::asio::awaitable<std::invoke_result_t<Fn&>> {
        using Result = std::invoke_result_t<Fn&>;
        auto home = co_await boost::asio::this_coro::executor;
        if constexpr (std::is_void_v<Result>) {
            co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                 void(std::exception_ptr)>(
                [&](auto handler) { post_work(home, std::move(handler), [&]() { fn(); }); },
                boost::asio::use_awaitable);
        } else {
            std::optional<Result> out;
            co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable),
                                                 void(std::exception_ptr)>(
                [&](auto handler) {
                    post_work(home, std::move(handler), [&]() { out.emplace(fn()); });
                },
                boost::asio::use_awaitable);
            co_return std::move(*out);
        }
    }

    boost::asio::thread_pool& pool() noexcept { return pool_; }

    // Waits until no job is running or queued. A job holds work on its
    // caller's io_context until it has posted the caller's resumption, so
    // whoever destroys an io_context while the pool lives on (a test server
    // shutting down) waits for this first.
    void wait_idle() const noexcept {
        while (in_flight_.load(std::memory_order_acquire) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    // The caller's frame (and so fn and out) stays alive until the handler
    // resumes it, so the work may refer to it.
    template <typename Executor, typename Handler, typename Work>
    void post_work(const Executor& home, Handler handler, Work work) {
        auto guard = boost::asio::make_work_guard(home);
        in_flight_.fetch_add(1, std::memory_order_relaxed);
        boost::asio::post(
            pool_, [this, work, handler = std::move(handler), guard = std::move(guard)]() mutable {
                std::exception_ptr error;
                try {
                    work();
                } catch (...) {
                    error = std::current_exception();
                }
                auto ex = guard.get_executor();
                boost::asio::post(ex, [handler = std::move(handler), error]() mutable {
                    std::move(handler)(error);
                });
                guard.reset();
                in_flight_.fetch_sub(1, std::memory_order_release);
            });
    }

    std::atomic<int> in_flight_{0};
    boost::asio::thread_pool pool_;
};

}  // namespace orvi::http
