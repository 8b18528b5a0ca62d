/*
 * Collects a request body piece by piece into one string, and reports an over-long body or a
 * failed read through the result's status.
 */
#include "http/body_text.hpp"

namespace orvi::http {

asio::awaitable<BodyText> read_body_text(BodyReader& body, std::size_t limit) {
    BodyText out;
    if (auto announced = body.content_length(); announced && *announced > limit) {
        out.status = BodyText::Status::too_large;
        co_return out;
    }
    if (auto announced = body.content_length()) out.bytes.reserve(*announced);
    char buf[16 * 1024];
    while (!body.done()) {
        error_code ec;
        std::size_t n = co_await body.read_some(buf, ec);
        if (ec) {
            out.status = BodyText::Status::read_error;
            out.error = ec;
            co_return out;
        }
        if (n == 0) break;
        // Tested before appending, so out.bytes never grows past limit, while a body of exactly
        // limit bytes is accepted.
        if (out.bytes.size() + n > limit) {
            out.status = BodyText::Status::too_large;
            co_return out;
        }
        out.bytes.append(buf, n);
    }
    co_return out;
}

}  // namespace orvi::http
