// Splitting one pool job into parts that other pool threads help with.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>

namespace orvi::webdav {

// Runs work(0) … work(n - 1), each once, on the calling pool thread and on
// up to n - 1 other threads of `pool`; returns when all have finished. The
// caller claims parts itself, so this completes even when every other
// thread is busy: a part nobody has started is done by the caller. The
// first exception from a part is rethrown after all have finished.
void run_parts(boost::asio::thread_pool& pool, std::size_t n,
               const std::function<void(std::size_t)>& work);

}  // namespace orvi::webdav
