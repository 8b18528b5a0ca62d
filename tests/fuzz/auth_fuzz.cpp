// The Basic credential check and the Base64 decoder under it. The input is
// an Authorization value, and separately (split at the first NUL) a user
// name and password to encode. Credentials match only for the exact account
// and never without a password; the decoder accepts exactly one spelling
// per byte string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/base64.hpp"
#include "app/basic_auth.hpp"
#include "http/utf8.hpp"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The canonical encoding, written independently of the decoder.
std::string encode_base64(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                                std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[v >> s & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left == 1) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += "==";
    } else if (left == 2) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += kAlphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

const std::string kUser = "admin";
const std::optional<std::string> kPass = std::string("pa:ss w\xc3\xb6rd");
const std::string kRight = "Basic " + encode_base64(kUser + ":" + *kPass);

void check_header(const std::string& value) {
    using orvi::app::credentials_match;
    require(!credentials_match(&value, kUser, std::nullopt), "matched without a password");
    require(!credentials_match(&value, "", std::nullopt), "matched without a password");
    // The one value that carries this account (the encoding is canonical).
    require(credentials_match(&value, kUser, kPass) == (value == kRight), "wrong match");
}

void check_decoder(std::string_view text) {
    const auto decoded = orvi::app::decode_base64_strict(text);
    if (decoded) require(encode_base64(*decoded) == text, "non-canonical text decoded");
    const auto back = orvi::app::decode_base64_strict(encode_base64(text));
    require(back && *back == text, "encoding does not decode back");
}

// An account taken from the input: its own encoding matches it, and any
// change of user or password refuses it.
void check_account(std::string_view user, std::string_view pass) {
    using orvi::app::credentials_match;
    const std::string value = "Basic " + encode_base64(std::string(user) + ":" + std::string(pass));
    const std::optional<std::string> p{std::string(pass)};
    // The user name ends at the first ":", and the pair must be UTF-8.
    const bool expected = user.find(':') == std::string_view::npos &&
                          orvi::http::is_valid_utf8(user) && orvi::http::is_valid_utf8(pass);
    require(credentials_match(&value, user, p) == expected, "own account refused");
    require(!credentials_match(&value, user, std::nullopt), "matched without a password");
    require(!credentials_match(&value, user, std::string(pass) + "x"), "longer password matched");
    if (!pass.empty())
        require(!credentials_match(&value, user, std::string(pass.substr(1))),
                "shorter password matched");
    require(!credentials_match(&value, std::string(user) + "x", p), "other user matched");
    require(!credentials_match(nullptr, user, p), "matched without a header");

    require(orvi::app::constant_time_equal(user, pass) == (user == pass), "equality");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    check_header(input);
    check_header("Basic " + input);
    check_decoder(input);

    const std::string_view view = input;
    const auto nul = view.find('\0');
    if (nul != std::string_view::npos)
        check_account(view.substr(0, nul), view.substr(nul + 1));
    else
        check_account(kUser, view);
    return 0;
}
