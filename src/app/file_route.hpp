// The route of the editor's file endpoints (with --file-api): the access
// checks, then the endpoint.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>

#include "app/app_state.hpp"
#include "fileapi/file_api.hpp"
#include "http/ip_address.hpp"
#include "http/message.hpp"

namespace orvi::app {

// The allow-list, the same-origin checks, the credentials, then the
// endpoint; every answer, refusals too, with "cache-control: no-store".
boost::asio::awaitable<http::Response> file_api_entry(const AppState& state,
                                                      const std::optional<http::PeerAddress>& peer,
                                                      http::Request& req,
                                                      fileapi::Endpoint endpoint);

}  // namespace orvi::app
