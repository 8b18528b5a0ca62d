#include "http/completion_queue.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace orvi::http {

namespace {

// An eventfd for the signal, or -1 (the queue then posts instead).
int make_signal() noexcept {
    return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

}  // namespace

CompletionQueue::CompletionQueue(boost::asio::io_context& owner)
    : service(owner), executor_(owner.get_executor()), signal_(owner) {
    if (const int fd = make_signal(); fd >= 0) {
        boost::system::error_code ec;
        signal_.assign(fd, ec);
        if (ec)
            ::close(fd);
        else
            use_signal_.store(true, std::memory_order_relaxed);
    }
}

CompletionQueue::~CompletionQueue() {
    discard_all();
}

CompletionQueue& CompletionQueue::of(const boost::asio::any_io_executor& home) {
    const auto* ex = home.target<boost::asio::io_context::executor_type>();
    if (!ex) throw std::logic_error("the blocking pool resumes only io_context executors");
    return boost::asio::use_service<CompletionQueue>(ex->context());
}

void CompletionQueue::expect() {
    std::lock_guard lock(mutex_);
    ++expected_;
    if (!armed_ && use_signal_.load(std::memory_order_relaxed)) arm_locked();
}

void CompletionQueue::arm_locked() {
    armed_ = true;
    // A read rather than a wait: Asio tries it at once, and queues it
    // without a system call when it would block (a wait re-arms the
    // descriptor in epoll each time); it also resets the counter.
    signal_.async_read_some(
        boost::asio::buffer(&signal_count_, sizeof signal_count_),
        [this](const boost::system::error_code& ec, std::size_t) { on_signal(ec); });
}

void CompletionQueue::hand_over(Resumption& r) {
    bool first;
    {
        std::lock_guard lock(mutex_);
        r.next_ = nullptr;
        (tail_ ? tail_->next_ : head_) = &r;
        tail_ = &r;
        first = !signalled_;
        signalled_ = true;
    }
    // A signal already given has not been taken up yet (the drain clears
    // the flag when it takes the list), so that drain resumes this one too.
    if (!first) return;
    if (use_signal_.load(std::memory_order_acquire)) {
        const std::uint64_t one = 1;
        // Cannot fail short of a counter near its maximum: each write is
        // read back before the next.
        while (::write(signal_.native_handle(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    } else {
        boost::asio::post(executor_, [this] {
            std::size_t resumed = 0;
            drain(resumed);
        });
    }
}

void CompletionQueue::on_signal(const boost::system::error_code& ec) {
    if (ec == boost::asio::error::operation_aborted) return;  // the context is going away
    // The counter was reset by the read, before the list is taken: a worker
    // that finds the list empty after this writes again, and the next read
    // sees it.
    {
        std::lock_guard lock(mutex_);
        armed_ = false;
        // A failed read (never seen): the queue posts from now on, and the
        // drain below takes what was signalled so far.
        if (ec) use_signal_.store(false, std::memory_order_release);
    }
    std::size_t resumed = 0;
    drain(resumed);
}

void CompletionQueue::drain(std::size_t& resumed) {
    Resumption* ready;
    {
        std::lock_guard lock(mutex_);
        ready = head_;
        head_ = tail_ = nullptr;
        signalled_ = false;
    }
    // Whatever happens, the jobs still expected keep a wait pending.
    struct Rearm {
        CompletionQueue& q;
        std::size_t& resumed;
        ~Rearm() {
            std::lock_guard lock(q.mutex_);
            q.expected_ -= resumed;
            if (q.expected_ > 0 && !q.armed_ && q.use_signal_.load(std::memory_order_relaxed))
                q.arm_locked();
        }
    } rearm{*this, resumed};
    while (ready) {
        Resumption* r = ready;
        ready = r->next_;
        try {
            ++resumed;
            r->resume();
        } catch (...) {
            // As when each had been posted alone: the rest still run.
            if (ready) put_back(ready);
            throw;
        }
    }
}

void CompletionQueue::put_back(Resumption* first) {
    Resumption* last = first;
    while (last->next_) last = last->next_;
    bool post;
    {
        std::lock_guard lock(mutex_);
        last->next_ = head_;
        if (!head_) tail_ = last;
        head_ = first;
        post = !signalled_;
        signalled_ = true;
    }
    if (post)
        boost::asio::post(executor_, [this] {
            std::size_t resumed = 0;
            drain(resumed);
        });
}

void CompletionQueue::shutdown() {
    discard_all();
    use_signal_.store(false, std::memory_order_release);
    boost::system::error_code ec;
    signal_.close(ec);
}

void CompletionQueue::discard_all() noexcept {
    Resumption* r;
    {
        std::lock_guard lock(mutex_);
        r = head_;
        // Emptying the list makes a repeated call harmless: the destructor does not discard again
        // what shutdown() already did.
        head_ = tail_ = nullptr;
    }
    while (r) {
        Resumption* next = r->next_;
        r->discard();
        r = next;
    }
}

}  // namespace orvi::http
