// Hands finished pool jobs back to the io_context that is waiting for them,
// several at a time.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>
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
// appends its resumption and posts a drain only when the list was empty;
// the drain resumes every resumption ready by then, in order. A burst of
// completions so costs the context one post and at most one wake-up of its
// reactor instead of one each.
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

    // From any thread. The context must not be destroyed before this returns.
    void hand_over(Resumption& r);

private:
    void shutdown() override;
    void drain();
    // Puts back what a drain had not resumed when a resumption threw.
    void put_back(Resumption* first);
    void discard_all() noexcept;

    boost::asio::io_context::executor_type executor_;
    std::mutex mutex_;
    Resumption* head_ = nullptr;
    Resumption* tail_ = nullptr;
    bool drain_posted_ = false;
};

}  // namespace orvi::http
