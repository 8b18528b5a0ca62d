// The threads behind BlockingPool: one FIFO of jobs and a wake rule that
// spends a futex wake-up only on a job no awake worker is about to take.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvi::http {

// A queued job. It links itself into the queue, so posting allocates
// nothing; run() is called once, on a worker, and may destroy the job or
// hand it on.
class PoolJob {
public:
    virtual void run() noexcept = 0;

protected:
    ~PoolJob() = default;

private:
    friend class WorkerThreads;
    PoolJob* next_ = nullptr;
    bool watched_ = true;
};

class WorkerThreads {
public:
    explicit WorkerThreads(std::size_t threads);
    // Runs every job still queued (and any they post), then joins.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // From any thread, a worker's own job included. A job someone waits
    // for (`awaited`) has its worker watch the queue for a while after it,
    // for that caller's next request; one nobody waits for (a close, say)
    // starts no such watch, else a stream of them keeps a worker spinning.
    void post(PoolJob& job, bool awaited = true);

private:
    struct Sleeper {
        std::condition_variable wake;
        bool woken = false;
    };

    void work(Sleeper& me);
    // Watches the queue until `until` or a job is queued; mutex_ held on
    // entry and on return.
    void watch_queue(std::unique_lock<std::mutex>& lock,
                     std::chrono::steady_clock::time_point until);
    PoolJob* pop_locked();
    Sleeper* wake_locked();
    void stop_and_join() noexcept;

    std::mutex mutex_;
    PoolJob* head_ = nullptr;
    PoolJob* tail_ = nullptr;
    // Awake and not running a job: just started, just woken, or just done
    // with one; each looks at the queue before it may sleep. A post wakes a
    // sleeper only when none is searching, and a worker that takes a job
    // while more wait and none is searching wakes the next. So whenever a job
    // is queued some worker is searching or none sleeps. A worker inside a
    // job, however long, never counts; a job that a worker done with its own
    // takes next costs no wake-up at all.
    std::size_t searching_ = 0;
    std::vector<Sleeper*> asleep_;  // the last to sleep is woken first
    bool stopping_ = false;
    // A worker done with an awaited job watches the queue for a while
    // before it sleeps, one at a time; it counts as searching meanwhile.
    bool spinning_ = false;
    std::atomic<bool> queued_{false};  // head_ is not null
    std::unique_ptr<Sleeper[]> sleepers_;
    std::vector<std::thread> threads_;
};

}  // namespace orvi::http
