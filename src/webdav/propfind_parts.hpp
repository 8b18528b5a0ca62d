// Splitting one pool job into parts that other pool threads help with.
#pragma once

#include <cstddef>
#include <functional>

#include "http/blocking_pool.hpp"

namespace orvi::webdav {

// Runs work(0) … work(n - 1), each once, on the calling pool thread and on
// up to `helpers` other threads of `pool`; returns when all have finished.
// Parts are claimed one at a time by whichever thread is free, so a helper
// that starts late simply does fewer, and one that starts after the rest
// are done does none: the call completes even when every other thread is
// busy. The first exception from a part is rethrown after all have finished.
void run_parts(http::BlockingPool& pool, std::size_t n, std::size_t helpers,
               const std::function<void(std::size_t)>& work);

}  // namespace orvi::webdav
