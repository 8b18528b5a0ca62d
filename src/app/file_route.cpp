/*
 * Answers the editor's file endpoints and its event stream through the services held in the state,
 * or with 404 when that service is null.
 */
#include "app/file_route.hpp"

#include "changes/change_feed.hpp"

namespace orvi::app {

namespace asio = boost::asio;

asio::awaitable<http::Response> file_api_entry(const AppState& state,
                                               const std::optional<http::PeerAddress>&,
                                               http::Request& req, fileapi::Endpoint endpoint) {
    http::Response res = http::plain_text(404, "Not found");
    // The 404 above stands without a service and also when names_temporary holds, so a client sees
    // the same answer.
    if (state.file_api && !co_await state.file_api->names_temporary(req))
        res = co_await state.file_api->handle(endpoint, req);
    // The editor always wants the file as it is now.
    res.fields.set("cache-control", "no-store");
    co_return res;
}

asio::awaitable<http::Response> events_entry(const AppState& state) {
    if (!state.changes) co_return http::plain_text(404, "Not found");
    co_return co_await state.changes->stream();
}

}  // namespace orvi::app
