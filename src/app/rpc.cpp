/*
 * Reads the body within the limit, checks that it is UTF-8, then gives the same JSON-RPC error
 * whatever the text says. A body that is too long, cannot be read or is not UTF-8 gets a
 * plain-text answer of its own and ends the coroutine early. The reply text is built on the first
 * call and shared by later ones.
 */
#include "app/rpc.hpp"

#include <nlohmann/json.hpp>

#include "http/body_text.hpp"
#include "http/utf8.hpp"

namespace orvi::app {

namespace asio = boost::asio;

const std::string& rpc_reply_text() {
    // nlohmann's default object type is a std::map, so dump() writes the
    // members in ascending byte order of their names without white space.
    static const std::string text =
        nlohmann::json{
            {"jsonrpc", "2.0"},
            {"error",
             {{"code", -32603}, {"message", "Internal error: RPC proxy not yet implemented"}}},
        }
            .dump();
    return text;
}

asio::awaitable<http::Response> rpc_handler(const AppState&,
                                            const std::optional<http::PeerAddress>&,
                                            http::Request& req) {
    http::BodyText body = co_await http::read_body_text(*req.body, kRpcBodyLimit);
    switch (body.status) {
        case http::BodyText::Status::ok:
            break;
        case http::BodyText::Status::too_large: {
            http::Response res =
                http::plain_text(413, "Failed to buffer the request body: length limit exceeded");
            // Part of the body may still be unread, and on a kept connection those bytes would be
            // taken for the next request.
            res.close = true;
            co_return res;
        }
        case http::BodyText::Status::read_error: {
            http::Response res =
                http::plain_text(400, "Failed to buffer the request body: " + body.error.message());
            res.close = true;
            co_return res;
        }
    }
    // The body was read with status ok by now, so this 400 leaves close alone.
    if (auto bad = http::first_invalid_utf8(body.bytes)) {
        co_return http::plain_text(400,
                                   "Request body didn't contain valid UTF-8: invalid byte sequence "
                                   "starting at offset " +
                                       std::to_string(*bad));
    }
    // The text is discarded unparsed: this endpoint forwards nothing.
    co_return http::plain_text(200, rpc_reply_text());
}

}  // namespace orvi::app
