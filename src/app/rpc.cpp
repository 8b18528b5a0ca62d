#include "app/rpc.hpp"

#include <nlohmann/json.hpp>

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
    // The text is discarded unparsed (this endpoint forwards nothing), so it
    // is checked as it streams in and never held: a client that stops
    // half-way keeps no body in memory.
    http::BodyReader& body = *req.body;
    std::optional<std::size_t> invalid;
    bool too_large = false;
    if (auto announced = body.content_length(); announced && *announced > kRpcBodyLimit)
        too_large = true;
    std::size_t total = 0;
    http::Utf8Check utf8;
    char buf[16 * 1024];
    while (!too_large && !body.done()) {
        http::error_code ec;
        const std::size_t n = co_await body.read_some(buf, ec);
        if (ec) {
            http::Response res =
                http::plain_text(400, "Failed to buffer the request body: " + ec.message());
            res.close = true;
            co_return res;
        }
        if (n == 0) break;
        total += n;
        too_large = total > kRpcBodyLimit;
        if (!invalid) invalid = utf8.feed({buf, n}, body.done());
    }
    if (too_large) {
        http::Response res =
            http::plain_text(413, "Failed to buffer the request body: length limit exceeded");
        res.close = true;
        co_return res;
    }
    if (!invalid) invalid = utf8.feed({}, true);
    if (invalid) {
        co_return http::plain_text(400,
                                   "Request body didn't contain valid UTF-8: invalid byte sequence "
                                   "starting at offset " +
                                       std::to_string(*invalid));
    }
    co_return http::plain_text(200, rpc_reply_text());
}

}  // namespace orvi::app
