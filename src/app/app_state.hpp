// The immutable record every handler receives, and the allow-list test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/web_origin.hpp"
#include "http/ip_address.hpp"
#include "http/message.hpp"

namespace orvi::webdav {
class Service;
}
namespace orvi::fileapi {
class FileApi;
}
namespace orvi::changes {
class ChangeFeed;
}
namespace orvi::voice {
class VoiceService;
}

namespace orvi::app {

using AllowSet = std::unordered_set<http::IpAddress, http::IpAddressHash>;

struct AppState {
    AllowSet allowed_ips;
    std::string dav_user;
    std::optional<std::string> dav_pass;
    bool dav_guest = false;
    // OPTIONS answers under /dav announce WebDAV (--dav-discovery).
    bool dav_discovery = false;
    // Pages on these origins (--allow-origin) may use the files from a browser.
    std::vector<WebOrigin> allowed_origins;
    std::shared_ptr<webdav::Service> dav_handler;
    // The editor's file endpoints; null unless the server runs with --file-api.
    std::shared_ptr<fileapi::FileApi> file_api;
    // GET /api/events: the changes beneath the root; set with file_api.
    std::shared_ptr<changes::ChangeFeed> changes;
    // Dictation at /ws/voice; null unless the server runs with --voice.
    std::shared_ptr<voice::VoiceService> voice;
};

// Duplicates collapse; the family stays part of each member.
AllowSet make_allow_set(const std::vector<http::IpAddress>& addresses);

// Empty set: everyone. Otherwise the peer's address must be a member;
// a request without a peer address is refused.
bool is_allowed(const AppState& state, const std::optional<http::PeerAddress>& peer) noexcept;

// 403 "Access denied".
http::Response access_denied();

}  // namespace orvi::app
