// The two editor pages at their fixed addresses.
#pragma once

#include <optional>

#include "app/app_state.hpp"
#include "http/message.hpp"

namespace orvi::app {

// "/" and "/editor": the embedded index.html, in the coding the request's
// Accept-Encoding prefers (the request is read for nothing else).
http::Response file_browser_page(const AppState& state,
                                 const std::optional<http::PeerAddress>& peer,
                                 const http::Request& req);
// "/edit": the embedded index2.html (the page reads its own query in the browser).
http::Response single_file_editor_page(const AppState& state,
                                       const std::optional<http::PeerAddress>& peer,
                                       const http::Request& req);

}  // namespace orvi::app
