// The two editor pages at their fixed addresses.
#pragma once

#include <optional>

#include "http/app_state.hpp"
#include "http/message.hpp"

namespace orvi::http {

// "/" and "/editor": the embedded index.html.
Response file_browser_page(const AppState& state, const std::optional<PeerAddress>& peer);
// "/edit": the embedded index2.html (the page reads its own query in the browser).
Response single_file_editor_page(const AppState& state, const std::optional<PeerAddress>& peer);

}  // namespace orvi::http
