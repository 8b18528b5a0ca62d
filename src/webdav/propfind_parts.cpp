#include "webdav/propfind_parts.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace orvi::webdav {

namespace {

struct Parts {
    std::size_t n = 0;
    // Only dereferenced for a claimed index, and the caller does not return
    // before every claimed part has finished, so it stays valid.
    const std::function<void(std::size_t)>* work = nullptr;
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable all_done;
    std::size_t finished = 0;
    std::exception_ptr error;
};

void claim(Parts& p) {
    for (;;) {
        const std::size_t i = p.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= p.n) return;
        std::exception_ptr error;
        try {
            (*p.work)(i);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(p.mutex);
        if (error && !p.error) p.error = error;
        if (++p.finished == p.n) p.all_done.notify_all();
    }
}

}  // namespace

void run_parts(http::BlockingPool& pool, std::size_t n, std::size_t helpers,
               const std::function<void(std::size_t)>& work) {
    if (n == 0) return;
    // Helpers that start after every part is claimed return at once; they
    // hold the state, not the caller's frame.
    auto parts = std::make_shared<Parts>();
    parts->n = n;
    parts->work = &work;
    helpers = std::min(helpers, n - 1);
    for (std::size_t i = 0; i < helpers; ++i) pool.post([parts] { claim(*parts); });
    claim(*parts);
    std::unique_lock lock(parts->mutex);
    parts->all_done.wait(lock, [&] { return parts->finished == n; });
    if (parts->error) std::rethrow_exception(parts->error);
}

}  // namespace orvi::webdav
