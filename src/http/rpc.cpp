#include "http/rpc.hpp"

#include <nlohmann/json.hpp>

#include "http/body_text.hpp"
#include "http/utf8.hpp"

namespace orvi::http {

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

asio::awaitable<Response> rpc_handler(const AppState& state, const std::optional<PeerAddress>& peer,
                                      Request& req) {
    if (!is_allowed(state, peer)) co_return access_denied();

    BodyText body = co_await read_body_text(*req.body, kRpcBodyLimit);
    switch (body.status) {
        case BodyText::Status::ok:
            break;
        case BodyText::Status::too_large: {
            Response res =
                plain_text(413, "Failed to buffer the request body: length limit exceeded");
            res.close = true;
            co_return res;
        }
        case BodyText::Status::read_error: {
            Response res =
                plain_text(400, "Failed to buffer the request body: " + body.error.message());
            res.close = true;
            co_return res;
        }
    }
    if (auto bad = first_invalid_utf8(body.bytes)) {
        co_return plain_text(400,
                             "Request body didn't contain valid UTF-8: invalid byte sequence "
                             "starting at offset " +
                                 std::to_string(*bad));
    }
    // The text is discarded unparsed: this endpoint forwards nothing.
    co_return plain_text(200, rpc_reply_text());
}

}  // namespace orvi::http
