// GET /ws/voice (with --voice): the WebSocket upgrade into a dictation
// session, once the router's access checks have passed.
#pragma once

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

// A request that is no WebSocket upgrade gets 426 with "Upgrade: websocket".
http::Response voice_entry(const AppState& state, const http::Request& req);

}  // namespace orvi::app
