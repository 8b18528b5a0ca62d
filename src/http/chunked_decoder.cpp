/*
 * Decodes a chunked body with a state machine that can pause after any byte, because all progress
 * lives in members. decode copies chunk data in bulk and passes every other byte singly to
 * size_byte, for the chunk-size line, or to trailer_byte, for the line end after data and the
 * trailer section. Each chunk runs from size through data and back to size, until a zero size
 * leads to the trailer and then done. A caller that takes data without decode must report it
 * through took_data, or the next line end is sought in the wrong place.
 */
#include "http/chunked_decoder.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "http/percent_decode.hpp"

namespace orvi::http {

namespace {

// RFC 9110 5.6.2: tchar.
bool is_token_char(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) return true;
    // strchr also matches the string's terminating zero, so a NUL byte has to be excluded
    // separately.
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// What may stand inside an extension or a field value: visible characters,
// space, tab and obs-text; no other control character (a bare LF included).
bool is_text_char(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7f);
}

}  // namespace

// Returns false so that a byte handler can record the error and reject the byte in one statement.
// The failed state is final: decode takes nothing more.
bool ChunkedDecoder::fail(Error e) noexcept {
    state_ = State::failed;
    error_ = e;
    return false;
}

// chunk-size [ chunk-ext ] CRLF (RFC 9112 7.1, 7.1.1).
bool ChunkedDecoder::size_byte(char c) noexcept {
    // Counts the whole line, across calls to decode. This also bounds leading zeros, which the
    // overflow test below would let through forever.
    if (++line_bytes_ > kChunkLineLimit) return fail(Error::line_too_long);
    switch (state_) {
        case State::size:
            if (const int v = hex_digit_value(c); v >= 0) {
                // Tested before the shift, which would otherwise push set bits out of the top.
                // Sixteen significant hex digits fit and a seventeenth is refused; "1a" goes from
                // 1 to 1 * 16 + 10 = 26.
                if (size_ > (std::numeric_limits<std::uint64_t>::max() >> 4))
                    return fail(Error::malformed);
                size_ = (size_ << 4) | static_cast<std::uint64_t>(v);
                ++size_digits_;
                return true;
            }
            // The digit count tells an empty size from an explicit "0", since size_ is 0 in both
            // cases.
            if (size_digits_ == 0) return fail(Error::malformed);
            if (c == '\r')
                state_ = State::size_lf;
            else if (c == ';')
                state_ = State::extension;
            else if (c == ' ' || c == '\t')
                state_ = State::size_space;
            else
                return fail(Error::malformed);
            return true;
        case State::size_space:  // BWS, allowed only before an extension
            if (c == ';')
                state_ = State::extension;
            else if (c != ' ' && c != '\t')
                return fail(Error::malformed);
            return true;
        case State::extension:
            if (c == '\r')
                state_ = State::size_lf;
            else if (!is_text_char(c))
                return fail(Error::malformed);
            return true;
        case State::size_lf:
            if (c != '\n') return fail(Error::malformed);
            if (size_ == 0) {
                state_ = State::trailer_start;
            } else {
                state_ = State::data;
                data_left_ = size_;
            }
            return true;
        default:
            return fail(Error::malformed);
    }
}

// The CRLF after chunk data, then the trailer section:
// *( field-line CRLF ) CRLF (RFC 9112 7.1.2).
bool ChunkedDecoder::trailer_byte(char c) noexcept {
    switch (state_) {
        case State::data_cr:
            if (c != '\r') return fail(Error::malformed);
            state_ = State::data_lf;
            return true;
        case State::data_lf:
            if (c != '\n') return fail(Error::malformed);
            state_ = State::size;
            // The next size line starts afresh. Without clearing line_bytes_, the limit would add
            // up over all chunks and refuse a long body made of many small ones.
            size_ = 0;
            size_digits_ = 0;
            line_bytes_ = 0;
            return true;
        default:
            break;
    }
    // Reached only past the line end of chunk data, which is not charged here. The count runs over
    // all trailer lines and is never reset; the closing CRLF alone costs 2.
    if (++trailer_bytes_ > trailer_limit_) return fail(Error::trailer_too_long);
    switch (state_) {
        case State::trailer_start:
            // A CR at the start of a line means the line is empty, which ends the section.
            if (c == '\r')
                state_ = State::end_lf;
            else if (is_token_char(c))
                state_ = State::trailer_name;
            else
                return fail(Error::malformed);  // obs-fold included
            return true;
        case State::trailer_name:
            if (c == ':')
                state_ = State::trailer_value;
            else if (!is_token_char(c))
                return fail(Error::malformed);
            return true;
        case State::trailer_value:
            if (c == '\r')
                state_ = State::trailer_lf;
            else if (!is_text_char(c))
                return fail(Error::malformed);
            return true;
        case State::trailer_lf:
            if (c != '\n') return fail(Error::malformed);
            state_ = State::trailer_start;
            return true;
        case State::end_lf:
            if (c != '\n') return fail(Error::malformed);
            state_ = State::done;
            return true;
        default:
            return fail(Error::malformed);
    }
}

ChunkedDecoder::Step ChunkedDecoder::decode(std::string_view in, std::span<char> out) noexcept {
    Step step;
    while (step.consumed < in.size() && state_ != State::done && state_ != State::failed) {
        if (state_ == State::data) {
            const std::size_t room = out.size() - step.produced;
            // A full buffer stops only chunk data. Line ends, size lines and the trailer need no
            // room, so they are still consumed and the body can reach done in the same call.
            if (room == 0) break;
            // With 10 bytes left in the chunk, room for 4 and 7 bytes of input, 4 are copied and
            // the state stays data.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({data_left_, room, in.size() - step.consumed}));
            std::memcpy(out.data() + step.produced, in.data() + step.consumed, n);
            step.consumed += n;
            step.produced += n;
            took_data(n);
            continue;
        }
        const char c = in[step.consumed];
        const bool in_size_line = state_ == State::size || state_ == State::size_space ||
                                  state_ == State::extension || state_ == State::size_lf;
        // Leaves before the count goes up, so a rejected byte is not reported as consumed.
        if (!(in_size_line ? size_byte(c) : trailer_byte(c))) break;
        ++step.consumed;
    }
    return step;
}

void ChunkedDecoder::took_data(std::size_t n) noexcept {
    // Clamped, so a count above what is left cannot wrap the unsigned remainder.
    data_left_ -= std::min<std::uint64_t>(n, data_left_);
    // The state test keeps a call outside chunk data, where data_left_ is already 0, from forcing
    // the decoder to expect a CR.
    if (data_left_ == 0 && state_ == State::data) state_ = State::data_cr;
}

}  // namespace orvi::http
