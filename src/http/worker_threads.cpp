#include "http/worker_threads.hpp"

#include <chrono>
#include <utility>

namespace orvi::http {

namespace {

// How long a worker done with its job watches the queue before it sleeps.
constexpr auto kWatchTime = std::chrono::microseconds(200);

void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerThreads::WorkerThreads(std::size_t threads) : sleepers_(new Sleeper[threads]) {
    // Sleeping never allocates, so a worker cannot fail on its way to sleep.
    asleep_.reserve(threads);
    threads_.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i)
            threads_.emplace_back([this, &me = sleepers_[i]] { work(me); });
    } catch (...) {
        stop_and_join();
        throw;
    }
}

WorkerThreads::~WorkerThreads() {
    stop_and_join();
}

void WorkerThreads::post(PoolJob& job, bool awaited) {
    Sleeper* wake = nullptr;
    {
        std::lock_guard lock(mutex_);
        job.next_ = nullptr;
        job.watched_ = awaited;
        (tail_ ? tail_->next_ : head_) = &job;
        tail_ = &job;
        queued_.store(true, std::memory_order_release);
        if (searching_ == 0 && !asleep_.empty()) wake = wake_locked();
    }
    // Outside the lock, so the sleeper does not wake only to wait for it.
    // Its Sleeper outlives every worker, so a late notify is harmless.
    if (wake) wake->wake.notify_one();
}

void WorkerThreads::work(Sleeper& me) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    ++searching_;
    // The end of this worker's watch: set when an awaited job ends, and
    // moved on by any job taken while watching (a sequential client's GET
    // may post a detached one between its PUTs); a detached job found
    // otherwise starts none.
    Clock::time_point watch_until{};
    for (;;) {
        if (PoolJob* job = pop_locked()) {
            // Read before run(): the job may be gone after it.
            const bool watched = job->watched_ || Clock::now() < watch_until;
            --searching_;
            // The rest of a burst that found one worker searching: pass it on
            // before starting, so no job waits behind this one.
            Sleeper* next = nullptr;
            if (head_ && searching_ == 0 && !asleep_.empty()) next = wake_locked();
            lock.unlock();
            if (next) next->wake.notify_one();
            job->run();
            if (watched) watch_until = Clock::now() + kWatchTime;
            lock.lock();
            ++searching_;
            continue;
        }
        if (!stopping_ && !spinning_ && Clock::now() < watch_until) {
            watch_queue(lock, watch_until);
            if (head_) continue;
        }
        --searching_;
        if (stopping_) return;
        me.woken = false;
        asleep_.push_back(&me);
        me.wake.wait(lock, [&] { return me.woken; });
        // Whoever woke this worker has counted it as searching.
    }
}

void WorkerThreads::watch_queue(std::unique_lock<std::mutex>& lock,
                                std::chrono::steady_clock::time_point until) {
    spinning_ = true;
    lock.unlock();
    while (!queued_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
        cpu_relax();
    lock.lock();
    spinning_ = false;
}

PoolJob* WorkerThreads::pop_locked() {
    PoolJob* job = head_;
    if (!job) return nullptr;
    head_ = job->next_;
    if (!head_) {
        tail_ = nullptr;
        queued_.store(false, std::memory_order_relaxed);
    }
    return job;
}

WorkerThreads::Sleeper* WorkerThreads::wake_locked() {
    Sleeper* s = asleep_.back();
    asleep_.pop_back();
    s->woken = true;
    ++searching_;
    return s;
}

void WorkerThreads::stop_and_join() noexcept {
    std::vector<Sleeper*> woken;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        while (!asleep_.empty()) woken.push_back(wake_locked());
    }
    for (Sleeper* s : woken) s->wake.notify_one();
    for (std::thread& t : threads_) t.join();
}

}  // namespace orvi::http
