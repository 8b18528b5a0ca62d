#include "app/basic_auth.hpp"

#include <bit>
#include <cstring>

#include "app/base64.hpp"
#include "http/utf8.hpp"

namespace orvi::app {

namespace {

constexpr std::string_view kScheme = "Basic ";

constexpr std::array<std::uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Folds one 64-byte block into the running state h. All arithmetic relies on unsigned 32-bit
// wraparound, so the word type must not be widened.
void compress(std::array<std::uint32_t, 8>& h, const unsigned char* block) noexcept {
    std::uint32_t w[64];
    // Words are read big-endian by shifts, which gives the same result on any host byte order.
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16 |
               std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The eighth working variable is called k because h already names the state.
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t t1 = k + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                           ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        std::uint32_t t2 =
            (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The block's result is added to the old state, not stored over it; this chains the blocks
    // together.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

// Gathers the differences of all bytes before deciding, so the loop does not stop early at the
// first mismatch.
bool digest_equal(const Sha256Digest& a, const Sha256Digest& b) noexcept {
    unsigned diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

// Every ISO-8859-1 byte is the code point of the same number: one UTF-8
// byte below 0x80, two above.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Admits printable ASCII, space and tab. A tab passes here but is still refused later, by the
// scheme comparison or the Base64 table.
bool header_chars_ok(std::string_view value) noexcept {
    for (unsigned char c : value)
        if ((c < 32 || c > 126) && c != '\t') return false;
    return true;
}

}  // namespace

// Hashes whole blocks straight from the input, then pads the remaining 0 to 63 bytes in a local
// buffer.
Sha256Digest sha256(std::string_view data) noexcept {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t left = data.size();
    for (; left >= 64; left -= 64, p += 64) compress(h, p);

    // The tail, the 0x80 marker and the bit length fill one or two blocks.
    unsigned char tail[128] = {};
    std::memcpy(tail, p, left);
    tail[left] = 0x80;
    // The marker takes one byte and the length eight: 55 left-over bytes make exactly 64, while 56
    // would need 65 and so take a second block.
    const std::size_t tail_size = left < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t(data.size()) * 8;
    // Stores the length big-endian in the last eight bytes: for three bytes of input, bits is 24
    // and lands in tail[63].
    for (int i = 0; i < 8; ++i) tail[tail_size - 1 - i] = static_cast<unsigned char>(bits >> 8 * i);
    for (std::size_t off = 0; off < tail_size; off += 64) compress(h, tail + off);

    Sha256Digest out;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
    return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) noexcept {
    return digest_equal(sha256(a), sha256(b));
}

namespace {

// The account's two digests, kept from the last call: the account is the
// same for every request of a server, so each check hashes only what the
// client sent. Comparing the account with the kept copy involves nothing the
// client sent.
struct AccountDigests {
    std::string user, pass;
    Sha256Digest user_digest{}, pass_digest{};
    // Tells a fresh record from an account of two empty strings, which would otherwise match it
    // and be given the zeroed digests.
    bool valid = false;
};

// Each thread keeps its own copy, so no lock is needed. The returned reference shows the new
// digests once the same thread calls again with another account.
const AccountDigests& digests_of(std::string_view user, std::string_view pass) {
    thread_local AccountDigests kept;
    if (!kept.valid || kept.user != user || kept.pass != pass) {
        kept.user = user;
        kept.pass = pass;
        kept.user_digest = sha256(user);
        kept.pass_digest = sha256(pass);
        kept.valid = true;
    }
    return kept;
}

}  // namespace

bool credentials_match(const std::string* authorization, std::string_view user,
                       const std::optional<std::string>& pass) {
    if (!authorization) return false;
    std::string_view value = *authorization;
    if (!header_chars_ok(value)) return false;
    if (!value.starts_with(kScheme)) return false;
    std::optional<std::string> decoded = decode_base64_strict(value.substr(kScheme.size()));
    if (!decoded) return false;
    // Some clients (libsoup among them) encode the
    // credentials in ISO-8859-1 whatever the challenge's charset says. Bytes
    // that are not UTF-8 cannot be meant as UTF-8, so they are read as
    // Latin-1; a UTF-8 text is never reinterpreted.
    if (!http::is_valid_utf8(*decoded)) *decoded = latin1_to_utf8(*decoded);
    const auto colon = decoded->find(':');
    if (colon == std::string::npos) return false;

    const std::string_view text = *decoded;
    // Both comparisons always run (no short circuit), so the time taken does
    // not tell a right user name from a wrong one.
    const AccountDigests& account = digests_of(user, pass ? std::string_view(*pass) : "");
    const bool user_ok = digest_equal(sha256(text.substr(0, colon)), account.user_digest);
    const bool pass_ok = digest_equal(sha256(text.substr(colon + 1)), account.pass_digest);
    return pass.has_value() & user_ok & pass_ok;
}

}  // namespace orvi::app
