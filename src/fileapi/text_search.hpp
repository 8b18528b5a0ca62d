// Finding a text in the lines of a file's bytes: the pure part of
// GET /api/search, apart from the file system.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvi::fileapi {

// Bytes looked at for a NUL, as other tools judge a file binary.
inline constexpr std::size_t kBinaryProbe = 8192;
// A line shown for a match is cut to about this many bytes around it.
inline constexpr std::size_t kContextBytes = 240;

struct LineMatch {
    std::size_t line = 0;    // 1-based
    std::string text;        // the line (cut around the match), no line break
    std::size_t column = 0;  // code points of `text` before the match
    std::size_t length = 0;  // code points of the match
    std::size_t offset = 0;  // code points of the line before `text` (when cut)
};

// A NUL among the first kBinaryProbe bytes.
bool looks_binary(std::string_view bytes) noexcept;

// Calls found for each line of `bytes` that holds `needle` (case folded as
// http::fold_case_in_place folds; `folded` is `bytes` folded so, the same
// length), first match of the line, in order; found returns false to stop.
// Lines end at "\n"; a "\r" before it is not part of the line.
void search_lines(std::string_view bytes, std::string_view folded, std::string_view needle,
                  const std::function<bool(LineMatch&&)>& found);

}  // namespace orvi::fileapi
