/*
 * Admits or refuses a peer by its IP address, where an empty set of allowed addresses admits
 * everyone.
 */
#include "http/app_state.hpp"

namespace orvi::http {

AllowSet make_allow_set(const std::vector<IpAddress>& addresses) {
    return AllowSet(addresses.begin(), addresses.end());
}

bool is_allowed(const AppState& state, const std::optional<PeerAddress>& peer) noexcept {
    if (state.allowed_ips.empty()) return true;
    // With a set in force, an unknown address is refused.
    if (!peer) return false;
    return state.allowed_ips.contains(peer->ip);
}

Response access_denied() {
    return plain_text(403, "Access denied");
}

}  // namespace orvi::http
