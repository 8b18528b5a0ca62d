// Decodes a chunked request body (RFC 9112 7.1) as its bytes arrive, with a
// bound on every part that is not body data: a chunk-size line, extensions
// included, at most kChunkLineLimit bytes; the trailer section at most the
// limit it is given. Pure, so it is testable and fuzzable without a socket;
// the connection feeds it what it reads.
//
// Extensions are skipped and trailer fields dropped: no handler reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvi::http {

// A chunk-size line longer than this (its CRLF included) is refused.
inline constexpr std::size_t kChunkLineLimit = 4 * 1024;

class ChunkedDecoder {
public:
    enum class Error {
        none,
        malformed,      // not chunked syntax
        line_too_long,  // a chunk-size line beyond kChunkLineLimit
        trailer_too_long,
    };

    struct Step {
        std::size_t consumed = 0;  // input bytes used
        std::size_t produced = 0;  // body bytes written to `out`
    };

    explicit ChunkedDecoder(std::size_t trailer_limit) noexcept : trailer_limit_(trailer_limit) {}

    // Decodes from `in` until it is used up, `out` is full, the body ends or
    // an error is found (error() then tells which; nothing more is taken).
    // Bytes after the end of the body are left unconsumed.
    Step decode(std::string_view in, std::span<char> out) noexcept;

    bool done() const noexcept { return state_ == State::done; }
    Error error() const noexcept { return error_; }

    // Inside a chunk's data: how much of it is still to come (0 elsewhere).
    // The caller may read that much straight into its buffer and report it
    // with took_data.
    std::uint64_t data_left() const noexcept { return state_ == State::data ? data_left_ : 0; }
    void took_data(std::size_t n) noexcept;

private:
    enum class State {
        size,           // hex digits of the chunk size
        size_space,     // optional whitespace after them
        extension,      // ";" and what follows, up to CR
        size_lf,        // LF after the size line's CR
        data,           // chunk data
        data_cr,        // CR after the data
        data_lf,        // LF after it
        trailer_start,  // start of a trailer line (or of the final CRLF)
        trailer_name,   // a field name, up to ":"
        trailer_value,  // the rest of a field line, up to CR
        trailer_lf,     // LF after a field line's CR
        end_lf,         // LF of the final empty line
        done,
        failed,
    };

    bool fail(Error e) noexcept;
    bool size_byte(char c) noexcept;
    bool trailer_byte(char c) noexcept;

    std::size_t trailer_limit_;
    State state_ = State::size;
    Error error_ = Error::none;
    std::uint64_t size_ = 0;
    std::size_t size_digits_ = 0;
    std::size_t line_bytes_ = 0;
    std::uint64_t data_left_ = 0;
    std::size_t trailer_bytes_ = 0;
};

}  // namespace orvi::http
