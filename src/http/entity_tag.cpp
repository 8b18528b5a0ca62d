#include "http/entity_tag.hpp"

#include <charconv>

namespace orvi::http {

namespace {

void append_hex(std::string& out, std::uint64_t v) {
    char buf[16];
    auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
    out.append(buf, end);
}

}  // namespace

std::int64_t mtime_micros(const struct stat& st) noexcept {
    return std::int64_t(st.st_mtim.tv_sec) * 1000000 + st.st_mtim.tv_nsec / 1000;
}

std::string entity_tag(const struct stat& st) {
    std::string out;
    out.reserve(40);
    append_entity_tag(out, st);
    return out;
}

void append_entity_tag(std::string& out, const struct stat& st) {
    append_hex(out, std::uint64_t(st.st_ino));
    out += '-';
    if (S_ISREG(st.st_mode)) {
        append_hex(out, std::uint64_t(st.st_size));
        out += '-';
    }
    // A time before the epoch wraps to its two's complement: still a stable,
    // distinct token, and no '-' sign to confuse the separator.
    append_hex(out, std::uint64_t(mtime_micros(st)));
}

std::string etag_header(const struct stat& st) {
    return '"' + entity_tag(st) + '"';
}

}  // namespace orvi::http
