#include "fileapi/text_search.hpp"

#include <algorithm>
#include <cstring>

namespace orvi::fileapi {

namespace {

bool is_continuation(char c) noexcept {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t code_points(std::string_view s) noexcept {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return !is_continuation(c); }));
}

// Moves `at` back (or, with forward, on) to the start of a UTF-8 sequence.
std::size_t on_boundary(std::string_view s, std::size_t at, bool forward) noexcept {
    if (forward) {
        while (at < s.size() && is_continuation(s[at])) ++at;
    } else {
        while (at > 0 && at < s.size() && is_continuation(s[at])) --at;
    }
    return at;
}

}  // namespace

bool looks_binary(std::string_view bytes) noexcept {
    const std::size_t n = std::min(bytes.size(), kBinaryProbe);
    return n != 0 && std::memchr(bytes.data(), '\0', n) != nullptr;
}

void search_lines(std::string_view bytes, std::string_view folded, std::string_view needle,
                  const std::function<bool(LineMatch&&)>& found) {
    if (needle.empty() || folded.size() != bytes.size()) return;
    std::size_t line = 1;
    std::size_t counted_to = 0;  // line counts the breaks before this offset
    std::size_t pos = 0;
    while (pos < folded.size()) {
        const std::size_t at = folded.find(needle, pos);
        if (at == std::string_view::npos) return;
        line += static_cast<std::size_t>(
            std::count(bytes.begin() + counted_to, bytes.begin() + at, '\n'));
        const std::size_t prev = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
        const std::size_t start = prev == std::string_view::npos ? 0 : prev + 1;
        std::size_t end = bytes.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        // A match that runs over the line break still belongs to its first line.
        std::size_t shown_end = end;
        if (shown_end > start && bytes[shown_end - 1] == '\r' &&
            shown_end - 1 >= at + needle.size())
            --shown_end;
        // Cut a long line around the match, on character boundaries.
        std::size_t from = start;
        std::size_t to = shown_end;
        if (to - from > kContextBytes) {
            const std::size_t before = kContextBytes / 3;
            from = on_boundary(bytes, std::max(start, at > before ? at - before : 0), false);
            to = on_boundary(bytes, std::min(shown_end, from + kContextBytes), true);
            to = std::max(to, std::min(shown_end, at + needle.size()));
        }
        const std::string_view shown = bytes.substr(from, to - from);
        LineMatch m;
        m.line = line;
        m.text = std::string(shown);
        m.column = code_points(bytes.substr(from, at - from));
        m.length = code_points(bytes.substr(at, std::min(needle.size(), to - at)));
        m.offset = code_points(bytes.substr(start, from - start));
        if (!found(std::move(m))) return;
        counted_to = at;
        pos = next;
        // The breaks up to the next line's start are counted from `at` on.
    }
}

}  // namespace orvi::fileapi
