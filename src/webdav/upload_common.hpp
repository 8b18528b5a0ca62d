// What PUT and PATCH share: the body length a request announces and the
// answer to an upload that was stored.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace orvi::webdav
