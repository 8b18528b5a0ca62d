// Reading a whole request body into memory, with a limit.
#pragma once

#include <cstddef>
#include <string>

#include "http/message.hpp"

namespace orvi::http {

struct BodyText {
    enum class Status { ok, too_large, read_error };
    Status status = Status::ok;
    std::string bytes;
    error_code error;  // for read_error
};

// Reads the body up to `limit` bytes. A body announced or found to be longer
// is refused without reading the rest (the connection must then close).
asio::awaitable<BodyText> read_body_text(BodyReader& body, std::size_t limit);

}  // namespace orvi::http
