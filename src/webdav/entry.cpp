#include "webdav/entry.hpp"

namespace orvi::webdav {

boost::asio::awaitable<http::Response> dav_entry(const http::AppState& state,
                                                 const std::optional<http::PeerAddress>& peer,
                                                 http::Request&) {
    if (!http::is_allowed(state, peer)) co_return http::access_denied();
    // The file service is not part of this build yet.
    co_return http::empty_response(501);
}

}  // namespace orvi::webdav
