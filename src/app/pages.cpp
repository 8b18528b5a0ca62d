#include "app/pages.hpp"

#include "app/assets.hpp"

namespace orvi::app {

namespace {

http::Response serve_page(const AppState& state, const std::optional<http::PeerAddress>& peer,
                          std::string_view name) {
    if (!is_allowed(state, peer)) return access_denied();
    if (auto res = serve_embedded(name)) return std::move(*res);
    return http::plain_text(404, "Editor not found");
}

}  // namespace

http::Response file_browser_page(const AppState& state,
                                 const std::optional<http::PeerAddress>& peer) {
    return serve_page(state, peer, "index.html");
}

http::Response single_file_editor_page(const AppState& state,
                                       const std::optional<http::PeerAddress>& peer) {
    return serve_page(state, peer, "index2.html");
}

}  // namespace orvi::app
