/*
 * Builds the allow-list set and tests a peer's address against it.
 */
#include "app/app_state.hpp"

namespace orvi::app {

AllowSet make_allow_set(const std::vector<http::IpAddress>& addresses) {
    return AllowSet(addresses.begin(), addresses.end());
}

bool is_allowed(const AppState& state, const std::optional<http::PeerAddress>& peer) noexcept {
    // Must precede the peer test: with no list, a request without a peer address is admitted too.
    if (state.allowed_ips.empty()) return true;
    if (!peer) return false;
    return state.allowed_ips.contains(peer->ip);
}

http::Response access_denied() {
    return http::plain_text(403, "Access denied");
}

}  // namespace orvi::app
