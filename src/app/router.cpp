/*
 * Turns a path into a route, a method list and an access check, then runs the matching handler
 * inside two layers. handle_request matches once, and that match serves both run_route and the
 * OPTIONS additions that follow. The cross-origin layer answers OPTIONS itself, so run_route, with
 * its method and access checks, is not reached for that method. Which optional routes exist
 * depends on which service pointers in the shared state are set.
 */
#include "app/router.hpp"

#include "app/assets.hpp"
#include "app/dav_route.hpp"
#include "app/file_route.hpp"
#include "app/layers.hpp"
#include "app/pages.hpp"
#include "app/rpc.hpp"
#include "app/voice_route.hpp"

namespace orvi::app {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kGet = "GET";
constexpr std::string_view kGetHead = "GET,HEAD";
constexpr std::string_view kPost = "POST";
constexpr std::string_view kGetHeadPost = "GET,HEAD,POST";

// The file endpoints (with --file-api), all behind Access::file_api.
struct FileEndpointRow {
    std::string_view path;
    fileapi::Endpoint endpoint;
    std::string_view allow;
};
// Paths match exactly: "/api/files/" finds no row and falls through to the asset route.
constexpr FileEndpointRow kFileEndpoints[] = {
    {"/api/files", fileapi::Endpoint::files, kGetHead},
    {"/api/file", fileapi::Endpoint::file, kGetHeadPost},
    {"/api/info", fileapi::Endpoint::info, kGetHead},
    {"/api/delete", fileapi::Endpoint::remove, kPost},
    {"/api/move", fileapi::Endpoint::move, kPost},
    {"/api/mkdir", fileapi::Endpoint::mkdir, kPost},
    {"/api/upload", fileapi::Endpoint::upload, kPost},
    {"/api/download", fileapi::Endpoint::download, kGetHead},
    {"/api/find", fileapi::Endpoint::find, kGetHead},
    {"/api/search", fileapi::Endpoint::search, kGetHead},
};

bool is_dav_path(std::string_view path) noexcept {
    return path == "/dav" || path.starts_with("/dav/");
}

// Compares whole items, with regard to case. For "HEAD" in "GET,HEAD", the first pass compares
// "GET", the list shrinks to "HEAD", and the second pass matches; "GE" matches neither.
bool method_listed(std::string_view allow, std::string_view method) noexcept {
    while (!allow.empty()) {
        auto comma = allow.find(',');
        if (allow.substr(0, comma) == method) return true;
        if (comma == std::string_view::npos) break;
        allow.remove_prefix(comma + 1);
    }
    return false;
}

http::Response method_not_allowed(std::string_view allow) {
    http::Response res = http::empty_response(405);
    res.fields.add("allow", std::string(allow));
    return res;
}

}  // namespace

// A path whose service is off gets no special treatment: with file_api false, "/api/files" becomes
// an asset lookup behind the allow-list.
RouteMatch match_route(std::string_view path, bool file_api, bool voice) noexcept {
    if (path == "/" || path == "/editor")
        return {Route::file_browser, kGetHead, Access::allow_list};
    if (path == "/edit") return {Route::single_file_editor, kGetHead, Access::allow_list};
    if (path == "/rpc") return {Route::rpc, kPost, Access::allow_list};
    // The empty method list makes run_route skip its 405 check, so the handler sees every method
    // that gets past the layers.
    if (is_dav_path(path)) return {Route::dav, {}, Access::dav};
    // The change feed comes with the file endpoints, behind the same checks.
    if (file_api && path == "/api/events") return {Route::events, kGet, Access::file_api};
    if (file_api)
        for (const FileEndpointRow& row : kFileEndpoints)
            if (path == row.path)
                return {Route::file_api, row.allow, Access::file_api, row.endpoint};
    if (voice && path == "/ws/voice") return {Route::voice, kGet, Access::voice};
    return {Route::asset, {}, Access::allow_list};
}

asio::awaitable<http::Response> run_route(const AppState& state,
                                          const std::optional<http::PeerAddress>& peer,
                                          http::Request& req, const RouteMatch& match) {
    // The method is checked before access, so GET on "/rpc" gets 405 with "allow: POST" whoever
    // the client is.
    if (!match.allow.empty() && !method_listed(match.allow, req.method))
        co_return method_not_allowed(match.allow);
    // Each handler below relies on this check having passed; a new route needs the right Access
    // value in match_route.
    if (auto refusal = refuse_access(state, peer, req, match.access)) co_return std::move(*refusal);
    switch (match.route) {
        case Route::file_browser:
            co_return file_browser_page(state, peer, req);
        case Route::single_file_editor:
            co_return single_file_editor_page(state, peer, req);
        case Route::rpc:
            co_return co_await rpc_handler(state, peer, req);
        case Route::dav:
            co_return co_await dav_entry(state, peer, req);
        case Route::file_api:
            co_return co_await file_api_entry(state, peer, req, match.endpoint);
        case Route::events:
            co_return co_await events_entry(state);
        case Route::voice:
            co_return voice_entry(state, req);
        case Route::asset:
            break;
    }
    co_return serve_asset(state, peer, req);
}

http::SharedHandler make_router(std::shared_ptr<const AppState> state) {
    // The closure shares ownership of the state because handle_request takes it by reference. The
    // coroutine also keeps references to peer and req, so the caller must keep both, and this
    // handler, alive until it finishes.
    return std::make_shared<const http::RequestHandler>(
        [state = std::move(state)](const std::optional<http::PeerAddress>& peer,
                                   http::Request& req) {
            return handle_request(*state, peer, req);
        });
}

asio::awaitable<http::Response> handle_request(const AppState& state,
                                               const std::optional<http::PeerAddress>& peer,
                                               http::Request& req) {
    const RouteMatch match =
        match_route(req.path(), state.file_api != nullptr, state.voice != nullptr);
    // Both lambdas capture by reference; match and the lambdas stay in this coroutine's frame,
    // which outlives the co_await below.
    auto handler = [&]() { return run_route(state, peer, req, match); };
    auto cross_origin = [&]() { return cross_origin_layer(req, handler); };
    http::Response res = co_await add_response_headers(cross_origin);

    // The preflight answer for a fixed route also names the route's methods;
    // this is added after both layers and never replaces a handler's field.
    if (req.method == "OPTIONS" && !match.allow.empty() && !res.fields.contains("allow"))
        res.fields.add("allow", std::string(match.allow));
    // RFC 4918 10.1: the DAV field names the compliance classes; clients that
    // mount a share ask for it before anything else. Class 2: LOCK and UNLOCK
    // are answered. "sabredav-partialupdate" is the token clients look for
    // before they send PATCH with X-Update-Range, which the service applies.
    if (req.method == "OPTIONS" && state.dav_discovery && match.route == Route::dav) {
        res.fields.add("DAV", "1, 2, sabredav-partialupdate");
        res.fields.add("MS-Author-Via", "DAV");
    }
    co_return res;
}

}  // namespace orvi::app
