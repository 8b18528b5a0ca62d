// The one rule of every upload's new file, whatever the service: it goes
// when the upload does not end in its commit.
#pragma once

#include <exception>

#include "http/blocking_pool.hpp"
#include "http/message.hpp"

namespace orvi::http {

// Runs `work(file)` on a new File (default-constructed) and, whatever came of
// it (an exception too), lets go of what is left: what the name held stays,
// the new file goes. Closing a large unnamed file frees its blocks, so that
// runs on the pool. File: active() and discard(), as content::UploadFile.
template <typename File, typename Work>
boost::asio::awaitable<Response> with_upload_file(BlockingPool& pool, Work work) {
    File file;
    Response res;
    std::exception_ptr failure;
    try {
        res = co_await work(file);
    } catch (...) {
        failure = std::current_exception();
    }
    if (file.active()) co_await pool.run([&] { file.discard(); });
    if (failure) std::rethrow_exception(failure);
    co_return res;
}

}  // namespace orvi::http
