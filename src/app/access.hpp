// Who a route lets in: the checks the router runs for a row, after the 405
// of a fixed row and before its handler, so that no handler repeats them.
#pragma once

#include <optional>

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

// Each policy runs its checks in the order listed; the first refusal ends
// the request. OPTIONS never gets here: the cross-origin layer answers it.
enum class Access {
    // The allow-list alone (the pages, /rpc, the embedded files).
    allow_list,
    // /dav: the allow-list; in guest mode the browser check, which admits a
    // request without Host; the credentials.
    dav,
    // The file endpoints: the allow-list, the browser check, the
    // credentials; a refusal carries "cache-control: no-store".
    file_api,
    // /ws/voice: as the file endpoints. WebSockets are outside the
    // same-origin policy, so the browser check is what stops another site's
    // page from opening a session (and hearing what is dictated).
    voice,
};

// Guest access or the Basic credentials: 401 with a challenge, one answer
// for every credential failure. nullopt: admitted.
std::optional<http::Response> refuse_credentials(const AppState& state, const http::Request& req);

// The refusal of the first check of `access` that fails; nullopt: admitted.
// Nothing here reads the request body.
std::optional<http::Response> refuse_access(const AppState& state,
                                            const std::optional<http::PeerAddress>& peer,
                                            const http::Request& req, Access access);

}  // namespace orvi::app
