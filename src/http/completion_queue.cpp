/*
 * Threads append finished resumptions to an intrusive linked list, and a drain posted to the
 * io_context detaches the whole list and resumes it in order. The mutex guards the list ends and
 * drain_posted_ but is not held while a resumption runs, so one may hand over another without
 * deadlock. When a resumption throws, the remainder returns to the list for a further drain;
 * shutdown and destruction discard what is still queued.
 */
#include "http/completion_queue.hpp"

#include <boost/asio/post.hpp>
#include <stdexcept>

namespace orvi::http {

CompletionQueue::CompletionQueue(boost::asio::io_context& owner)
    : service(owner), executor_(owner.get_executor()) {}

CompletionQueue::~CompletionQueue() {
    discard_all();
}

CompletionQueue& CompletionQueue::of(const boost::asio::any_io_executor& home) {
    const auto* ex = home.target<boost::asio::io_context::executor_type>();
    if (!ex) throw std::logic_error("the blocking pool resumes only io_context executors");
    return boost::asio::use_service<CompletionQueue>(ex->context());
}

void CompletionQueue::hand_over(Resumption& r) {
    bool first;
    {
        std::lock_guard lock(mutex_);
        r.next_ = nullptr;
        (tail_ ? tail_->next_ : head_) = &r;
        tail_ = &r;
        first = !drain_posted_;
        drain_posted_ = true;
    }
    // A drain already posted has not taken the list yet (it clears the flag
    // when it does), so it will resume this one too.
    if (first) boost::asio::post(executor_, [this] { drain(); });
}

void CompletionQueue::drain() {
    Resumption* ready;
    {
        std::lock_guard lock(mutex_);
        ready = head_;
        head_ = tail_ = nullptr;
        drain_posted_ = false;
    }
    while (ready) {
        Resumption* r = ready;
        // The link is read before resume(), which destroys r.
        ready = r->next_;
        try {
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
        // The remainder goes ahead of newer arrivals: with C left over and D queued since, the
        // list becomes C, D.
        last->next_ = head_;
        if (!head_) tail_ = last;
        head_ = first;
        post = !drain_posted_;
        drain_posted_ = true;
    }
    if (post) boost::asio::post(executor_, [this] { drain(); });
}

void CompletionQueue::shutdown() {
    discard_all();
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
