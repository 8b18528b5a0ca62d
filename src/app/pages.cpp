/*
 * Serves the two editor pages from the embedded files through one helper, which passes the
 * request's fields on so that a coding can be chosen, and answers 404 when the table lacks the
 * name.
 */
#include "app/pages.hpp"

#include "app/assets.hpp"

namespace orvi::app {

namespace {

http::Response serve_page(std::string_view name, const http::Request& req) {
    if (auto res = serve_embedded(name, req.fields)) return std::move(*res);
    return http::plain_text(404, "Editor not found");
}

}  // namespace

http::Response file_browser_page(const AppState&, const std::optional<http::PeerAddress>&,
                                 const http::Request& req) {
    return serve_page("index.html", req);
}

http::Response single_file_editor_page(const AppState&, const std::optional<http::PeerAddress>&,
                                       const http::Request& req) {
    return serve_page("index2.html", req);
}

}  // namespace orvi::app
