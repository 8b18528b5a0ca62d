/*
 * Answers both editor pages through one helper, which checks access first and then looks up an
 * embedded file, so the two differ only in the file name.
 */
#include "http/pages.hpp"

#include "http/assets.hpp"

namespace orvi::http {

namespace {

Response serve_page(const AppState& state, const std::optional<PeerAddress>& peer,
                    std::string_view name) {
    // Checked before the lookup, so a refused peer cannot learn whether the page exists.
    if (!is_allowed(state, peer)) return access_denied();
    if (auto res = serve_embedded(name)) return std::move(*res);
    return plain_text(404, "Editor not found");
}

}  // namespace

Response file_browser_page(const AppState& state, const std::optional<PeerAddress>& peer) {
    return serve_page(state, peer, "index.html");
}

Response single_file_editor_page(const AppState& state, const std::optional<PeerAddress>& peer) {
    return serve_page(state, peer, "index2.html");
}

}  // namespace orvi::http
