// What PUT and PATCH share: the body length a request announces, the file
// the body goes into, and the answer to an upload that was stored.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "content/upload_file.hpp"
#include "http/blocking_pool.hpp"
#include "http/message.hpp"
#include "webdav/errors.hpp"

namespace orvi::webdav {

struct ExpectedLength {
    bool valid = true;
    std::optional<std::uint64_t> value;
};

// Content-Length (every occurrence, and every element of a list, carrying the
// same number), else X-Expected-Entity-Length, which some clients send with a
// chunked body.
ExpectedLength expected_length(const http::Fields& fields);

// An empty answer carrying the stored file's ETag.
http::Response with_etag(int status, const struct stat& st);

// Runs `work(file)` on a file of its own and, whatever came of it (an
// exception too), lets go of what is left: the old file stays, the new one
// goes. Closing a large unnamed file frees its blocks, so that runs on the
// pool.
template <typename Work>
boost::asio::awaitable<http::Response> with_upload_file(http::BlockingPool& pool, Work work) {
    content::UploadFile file;
    http::Response res;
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

}  // namespace orvi::webdav
