#include "http/transfer_coding.hpp"

#include <cstddef>
#include <optional>

#include "http/message.hpp"

namespace orvi::http {

namespace {

using Kind = RequestFraming::Kind;

struct Coding {
    std::string_view name;
    bool has_parameters = false;
};

// What the whole list holds, gathered element by element.
struct Summary {
    std::optional<Coding> last;
    std::size_t chunked = 0;
    bool chunked_with_parameters = false;
    bool other = false;

    void add(const Coding& c) noexcept {
        if (iequals(c.name, "chunked")) {
            ++chunked;
            chunked_with_parameters |= c.has_parameters;
        } else {
            other = true;
        }
        last = c;
    }
};

// Reads one field value:
//   #transfer-coding, transfer-coding = token *( OWS ";" OWS transfer-parameter )
//   transfer-parameter = token BWS "=" BWS ( token / quoted-string )
// (RFC 9112 7, RFC 9110 5.6). False on a syntax error.
class ListReader {
public:
    explicit ListReader(std::string_view v) noexcept : v_(v) {}

    bool read_into(Summary& summary) noexcept {
        for (;;) {
            skip_ows();
            if (at_end()) return true;
            // RFC 9110 5.6.1.2: a recipient ignores empty list elements.
            if (v_[i_] == ',') {
                ++i_;
                continue;
            }
            Coding coding;
            if (!token(coding.name)) return false;
            skip_ows();
            while (!at_end() && v_[i_] == ';') {
                ++i_;
                skip_ows();
                if (!parameter()) return false;
                coding.has_parameters = true;
                skip_ows();
            }
            summary.add(coding);
            if (at_end()) return true;
            if (v_[i_] != ',') return false;
            ++i_;
        }
    }

private:
    bool at_end() const noexcept { return i_ == v_.size(); }

    void skip_ows() noexcept {
        while (!at_end() && (v_[i_] == ' ' || v_[i_] == '\t')) ++i_;
    }

    bool token(std::string_view& out) noexcept {
        const std::size_t start = i_;
        while (!at_end() && is_token_char(static_cast<unsigned char>(v_[i_]))) ++i_;
        out = v_.substr(start, i_ - start);
        return i_ > start;
    }

    bool parameter() noexcept {
        std::string_view ignored;
        if (!token(ignored)) return false;
        skip_ows();
        if (at_end() || v_[i_] != '=') return false;
        ++i_;
        skip_ows();
        if (!at_end() && v_[i_] == '"') return quoted_string();
        return token(ignored);
    }

    // A comma inside quotes belongs to the parameter, not the list.
    bool quoted_string() noexcept {
        ++i_;
        while (!at_end()) {
            const unsigned char c = static_cast<unsigned char>(v_[i_++]);
            if (c == '"') return true;
            if (c == '\\') {
                if (at_end()) return false;
                const unsigned char escaped = static_cast<unsigned char>(v_[i_++]);
                if (escaped < 0x20 ? escaped != '\t' : escaped == 0x7f) return false;
                continue;
            }
            // qdtext: HTAB, SP, visible characters and obs-text.
            if (c < 0x20 ? c != '\t' : c == 0x7f) return false;
        }
        return false;
    }

    std::string_view v_;
    std::size_t i_ = 0;
};

RequestFraming faulty(std::string_view reason) noexcept {
    return {Kind::faulty, reason};
}

}  // namespace

RequestFraming judge_request_framing(std::span<const std::string_view> transfer_encoding,
                                     bool has_content_length, unsigned version) noexcept {
    if (transfer_encoding.empty()) return {};
    // RFC 9112 6.1: "A server or client that receives an HTTP/1.0 message
    // containing a Transfer-Encoding header field MUST treat the message as
    // if the framing is faulty, even if a Content-Length is present".
    if (version < 11) return faulty("Transfer-Encoding is not allowed in an HTTP/1.0 request");
    // RFC 9112 6.1: such a request "might indicate an attempt to perform
    // request smuggling"; refusing it leaves no reading to choose between.
    if (has_content_length) return faulty("Transfer-Encoding and Content-Length together");

    Summary summary;
    for (std::string_view value : transfer_encoding)
        if (!ListReader(value).read_into(summary)) return faulty("Malformed Transfer-Encoding");

    // RFC 9112 6.3: when chunked is not the final coding "the message body
    // length cannot be determined reliably; the server MUST respond with the
    // 400 (Bad Request) status code and then close the connection".
    if (!summary.last || !iequals(summary.last->name, "chunked"))
        return faulty("Transfer-Encoding does not end in chunked");
    // RFC 9112 6.1: "A sender MUST NOT apply the chunked transfer coding more
    // than once to a message body".
    if (summary.chunked > 1) return faulty("Transfer-Encoding applies chunked more than once");
    if (summary.chunked_with_parameters)
        return faulty("Transfer-Encoding: chunked takes no parameters");
    // RFC 9112 6.1: a transfer coding the server does not understand
    // "SHOULD" be answered with 501 (Not Implemented).
    if (summary.other)
        return {Kind::unsupported, "Transfer coding not implemented: only chunked is supported"};
    return {Kind::chunked, {}};
}

}  // namespace orvi::http
