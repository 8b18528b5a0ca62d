/*
 * Finds the phrase for a status code by binary search in a constant table, and falls back to a
 * phrase for the code's class when the table lacks it. The returned views point at string
 * literals, so they stay valid for the whole program.
 */
#include "http/status_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace orvi::http {

namespace {

// Sorted by status, for a binary search.
constexpr std::array<std::pair<int, std::string_view>, 31> kReasons{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {304, "Not Modified"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {409, "Conflict"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
}};

}  // namespace

std::string_view reason_phrase(int status) noexcept {
    // This finds the first entry not below status, which may be another code or the end: 418 lands
    // on 423, so equality is tested too.
    auto it = std::lower_bound(kReasons.begin(), kReasons.end(), status,
                               [](const auto& entry, int s) { return entry.first < s; });
    if (it != kReasons.end() && it->first == status) return it->second;
    // The order matters, as each test checks only an upper bound. Codes below 100 also end here,
    // and 600 or more fall through to the last line.
    if (status < 200) return "Informational";
    if (status < 300) return "Success";
    if (status < 400) return "Redirection";
    if (status < 500) return "Client Error";
    return "Server Error";
}

}  // namespace orvi::http
