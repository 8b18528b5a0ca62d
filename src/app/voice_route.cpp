#include "app/voice_route.hpp"

#include "voice/voice_service.hpp"

namespace orvi::app {

namespace {

// RFC 9110 7.6.1: Connection is a list of options; "Upgrade" must be one.
bool lists_token(const http::Fields& fields, std::string_view name, std::string_view token) {
    for (std::string_view value : fields.find_all(name)) {
        while (!value.empty()) {
            const auto comma = value.find(',');
            std::string_view item = value.substr(0, comma);
            while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
                item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
                item.remove_suffix(1);
            if (http::iequals(item, token)) return true;
            if (comma == std::string_view::npos) break;
            value.remove_prefix(comma + 1);
        }
    }
    return false;
}

}  // namespace

http::Response voice_entry(const AppState& state, const http::Request& req) {
    // RFC 6455 4.2.1: the handshake is a GET with these fields; Beast checks
    // the key and the version when it answers.
    if (!lists_token(req.fields, "upgrade", "websocket") ||
        !lists_token(req.fields, "connection", "upgrade")) {
        http::Response res = http::plain_text(426, "Expected a WebSocket upgrade");
        res.fields.add("Upgrade", "websocket");
        return res;
    }
    http::Response res;
    res.status = 101;
    res.websocket = state.voice->open_session();
    return res;
}

}  // namespace orvi::app
