// The editor's changes to a file a WebDAV client has locked (--dav-locks):
// the pages hold no lock tokens, so whatever a lock covers is refused with
// 423 and a text that says who holds it and until when.
#include <ctime>

#include "fileapi/file_api.hpp"

namespace orvi::fileapi {

namespace {

// "14:05" in the server's time zone (the pages run on the same machine).
std::string clock_time(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

}  // namespace

std::string locked_reason(const locks::Lock& lock) {
    std::string text = "Locked";
    if (!lock.owner_text.empty()) text += " by " + lock.owner_text;
    text += " until " + clock_time(lock.expires_wall);
    text += " \u2014 another program is editing this file";
    return text;
}

std::optional<http::Response> FileApi::locked(const ContentPath& path, bool subtree) const {
    if (!locks_) return std::nullopt;
    const std::string resource = path.resource();
    std::vector<locks::Lock> held = locks_->covering(resource);
    if (held.empty() && subtree) held = locks_->beneath(resource);
    if (held.empty()) return std::nullopt;
    return http::plain_text(423, locked_reason(held.front()));
}

}  // namespace orvi::fileapi
