/*
 * Turns a Response into the bytes that precede its body. choose_framing decides from status, body
 * length and version how the receiver finds the end of the body, and serialize_head writes that
 * decision out, so both need the same response and version. Versions are compared as numbers, with
 * 11 for HTTP/1.1.
 */
#include "http/wire_format.hpp"

#include "http/http_date.hpp"
#include "http/status_text.hpp"

namespace orvi::http {

namespace {

// An empty name needs its own test because the loop would accept it; an empty value is fine.
bool writable_field(const Field& f) noexcept {
    if (f.name.empty()) return false;
    for (unsigned char c : f.name)
        if (!is_token_char(c)) return false;
    for (char c : f.value)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

bool framing_field(std::string_view name) noexcept {
    return iequals(name, "content-length") || iequals(name, "transfer-encoding") ||
           iequals(name, "connection");
}

}  // namespace

Framing choose_framing(const Response& res, unsigned version) noexcept {
    // Tested before the length, so a 204 with a known length of 0 still gets no content-length.
    if (res.status < 200 || res.status == 204 || res.status == 304) return {};
    if (auto n = res.body_length()) return {Framing::Kind::length, *n};
    if (version >= 11) return {Framing::Kind::chunked, 0};
    return {Framing::Kind::until_close, 0};
}

std::string serialize_head(const Response& res, unsigned version, bool keep_alive,
                           const Framing& framing) {
    std::string out;
    out.reserve(512);
    out += version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
    out += std::to_string(res.status);
    out += ' ';
    out += reason_phrase(res.status);
    out += "\r\n";
    for (const Field& f : res.fields) {
        if (framing_field(f.name) || !writable_field(f)) continue;
        out += f.name;
        out += ": ";
        out += f.value;
        out += "\r\n";
    }
    // A date set by the handler takes the place of the current one.
    if (!res.fields.contains("date")) {
        out += "date: ";
        out += current_http_date();
        out += "\r\n";
    }
    switch (framing.kind) {
        case Framing::Kind::length:
            out += "content-length: ";
            out += std::to_string(framing.length);
            out += "\r\n";
            break;
        case Framing::Kind::chunked:
            out += "transfer-encoding: chunked\r\n";
            break;
        case Framing::Kind::none:
        case Framing::Kind::until_close:
            break;
    }
    // Only a departure from the version's default is written: HTTP/1.1 stays open unless told
    // otherwise, HTTP/1.0 closes.
    if (!keep_alive && version >= 11) out += "connection: close\r\n";
    if (keep_alive && version < 11) out += "connection: keep-alive\r\n";
    out += "\r\n";
    return out;
}

}  // namespace orvi::http
