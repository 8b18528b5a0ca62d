// Byte ranges: the Range field of a GET (RFC 7233) and the X-Update-Range
// field of a partial-update PATCH. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvi::webdav {

// One byte range as written: "a-b", "a-" (no last) or "-n" (suffix:
// no first, last holds n). Numbers too long for 64 bits saturate, which keeps
// their meaning: a first position beyond any file, a last or suffix beyond it.
struct RangeItem {
    std::optional<std::uint64_t> first;
    std::optional<std::uint64_t> last;
};

// "bytes=" and one or more items; nothing when the syntax is invalid
// (RFC 7233 3.1: such a Range is ignored).
std::optional<std::vector<RangeItem>> parse_range(std::string_view value);

// A satisfiable range resolved against a length: first..last inclusive.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t size() const noexcept { return last - first + 1; }
};

// More items than this and the Range is ignored (the whole file is sent), so
// a request cannot multiply the body by repeating one range.
inline constexpr std::size_t kMaxRanges = 64;

struct RangePlan {
    enum class Kind { full, partial, unsatisfiable };
    Kind kind = Kind::full;
    std::vector<ByteRange> ranges;  // for partial, in the order requested
};

// What to send for a Range value and a representation of `length` bytes:
// the whole (invalid syntax, too many items, or ranges that overlap so much
// that together they exceed the file), the satisfiable ranges in the order
// requested, or 416 when none is satisfiable.
RangePlan plan_ranges(std::string_view value, std::uint64_t length);

// X-Update-Range: "append", or "bytes=" first "-" last with either side
// optional ("bytes=5-9", "bytes=5-", "bytes=-3": the last three bytes).
struct UpdateRange {
    enum class Kind { append, from, from_to, suffix };
    Kind kind = Kind::append;
    std::uint64_t first = 0;  // from, from_to
    std::uint64_t last = 0;   // from_to (inclusive); suffix: the count from the end
};

// Nothing when the value is malformed (answered 400).
std::optional<UpdateRange> parse_update_range(std::string_view value);

}  // namespace orvi::webdav
