// Hands finished pool jobs back to the io_context that is waiting for them,
// several at a time.
#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orvi::http {

// A finished job waiting to resume its caller, linked into the queue itself.
class Resumption {
public:
    // On the context's thread; destroys the resumption.
    virtual void resume() = 0;
    // The context is going away without running it; destroys it.
    virtual void discard() noexcept = 0;

protected:
    ~Resumption() = default;

private:
    friend class CompletionQueue;
    Resumption* next_ = nullptr;
};

// One per io_context (an Asio service of it, made on first use). A worker
// appends its resumption and signals the context only when the list was
// empty; the context then resumes every resumption ready by then, in order.
// A burst of completions so costs the context at most one wake-up.
//
// The signal is an eventfd the context's reactor watches while a job is
// expected back: a worker writes it without touching the context's own
// scheduler lock, so the context, woken, does not wait for that worker to
// let go of it (as it did when workers posted to the context). Without an
// eventfd the queue posts to the context instead.
class CompletionQueue final : public boost::asio::execution_context::service {
public:
    static inline boost::asio::execution_context::id id;

    explicit CompletionQueue(boost::asio::io_context& owner);
    ~CompletionQueue() override;

    // The queue of the context whose own executor `home` is; made there.
    // Throws std::logic_error for another kind of executor (a strand's
    // handlers must not run straight from the drain).
    static CompletionQueue& of(const boost::asio::any_io_executor& home);

    boost::asio::io_context::executor_type executor() const noexcept { return executor_; }

    // On the context's thread, before the job whose resumption will be
    // handed over is posted: the context then watches for it.
    void expect();
    // From any thread. The context must not be destroyed before this returns.
    void hand_over(Resumption& r);

private:
    void shutdown() override;
    // Starts the wait for the signal; mutex_ held, armed_ not set.
    void arm_locked();
    void on_signal(const boost::system::error_code& ec);
    // Resumes what is ready; counts how many in `resumed`.
    void drain(std::size_t& resumed);
    // Puts back what a drain had not resumed when a resumption threw.
    void put_back(Resumption* first);
    void discard_all() noexcept;

    boost::asio::io_context::executor_type executor_;
    boost::asio::posix::stream_descriptor signal_;  // an eventfd, unless none could be made
    std::atomic<bool> use_signal_{false};           // signal_ works; else drains are posted
    std::uint64_t signal_count_ = 0;                // what the pending read takes
    std::mutex mutex_;
    Resumption* head_ = nullptr;
    Resumption* tail_ = nullptr;
    // Whoever made the list non-empty has signalled (or posted a drain),
    // and no drain has taken it yet.
    bool signalled_ = false;
    std::size_t expected_ = 0;  // jobs posted whose resumption has not run
    bool armed_ = false;        // a wait for the signal is pending
};

}  // namespace orvi::http
