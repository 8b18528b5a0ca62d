#include "webdav/lock_token.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace orvi::webdav {
namespace {

// Each byte is the one before plus step, wrapping modulo 256. A step of 0 repeats one value, while
// filled(0xa0, 1) gives a0 to af, so a byte printed in the wrong place shows up.
std::array<unsigned char, 16> filled(unsigned char first, unsigned char step) {
    std::array<unsigned char, 16> bytes;
    for (unsigned char& b : bytes) {
        b = first;
        first = static_cast<unsigned char>(first + step);
    }
    return bytes;
}

// Byte 6 keeps its low four bits under a high nibble of 4, and byte 8 keeps its low six bits under
// the top bits 10. So ff becomes 4f in one place and bf in the other, while a8 already starts with
// 10 and stays a8.
TEST(LockToken, UuidTextForcesVersionAndVariantBitsOnly) {
    struct Case {
        const char* name;
        std::array<unsigned char, 16> bytes;
        const char* text;
    };
    const Case cases[] = {
        {"all_clear", filled(0x00, 0), "00000000-0000-4000-8000-000000000000"},
        {"all_set", filled(0xff, 0), "ffffffff-ffff-4fff-bfff-ffffffffffff"},
        // Byte order and the hyphen positions; bytes 6 and 8 keep their low bits.
        {"counting", filled(0x00, 1), "00010203-0405-4607-8809-0a0b0c0d0e0f"},
        {"high_nibbles", filled(0xa0, 1), "a0a1a2a3-a4a5-46a7-a8a9-aaabacadaeaf"},
    };
    for (const Case& c : cases) EXPECT_EQ(uuid_v4_text(c.bytes), c.text) << c.name;
}

TEST(LockToken, NewTokensCarryTheirShapeAndParseBack) {
    struct Case {
        LockShape shape;
        const char* suffix;
    };
    const Case cases[] = {
        {{LockDepth::infinity, LockScope::exclusive}, "/I/E"},
        {{LockDepth::infinity, LockScope::shared}, "/I/S"},
        {{LockDepth::zero, LockScope::exclusive}, "/0/E"},
        {{LockDepth::zero, LockScope::shared}, "/0/S"},
    };
    // regex_match has to consume the whole token, so stray text at either end fails. The literal 4
    // and the [89ab] hold the version and variant digits in place.
    const std::regex form(
        "opaquetoken:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}/[I0]/"
        "[SE]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const std::string token = new_lock_token(c.shape);
        EXPECT_TRUE(std::regex_match(token, form)) << token;
        EXPECT_TRUE(token.ends_with(c.suffix)) << token;
        EXPECT_EQ(parse_lock_token(token), c.shape);
    }
}

// The shape is the same on each call, so the suffix cannot tell tokens apart and the UUID must.
// The set drops duplicates: a single repeat would leave 9999 entries.
TEST(LockToken, NewTokensAreUnique) {
    constexpr int kTokens = 10000;
    std::set<std::string> seen;
    for (int i = 0; i < kTokens; ++i) seen.insert(new_lock_token({}));
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTokens));
}

TEST(LockToken, ParseReadsOnlyTheSecondAndThirdField) {
    // Each field falls back by itself when it is missing, empty or unknown: x//S gives depth zero
    // but stays shared, and x/I stays infinite but becomes exclusive.
    constexpr LockShape kDefault{LockDepth::zero, LockScope::exclusive};
    struct Case {
        const char* token;
        LockShape shape;
    };
    const Case cases[] = {
        {"opaquetoken:x/I/S", {LockDepth::infinity, LockScope::shared}},
        {"opaquetoken:x/0/E", kDefault},
        {"opaquetoken:x/I/S/more", {LockDepth::infinity, LockScope::shared}},
        {"/I/S", {LockDepth::infinity, LockScope::shared}},
        {"opaquetoken:x//S", {LockDepth::zero, LockScope::shared}},
        {"opaquetoken:x/I", {LockDepth::infinity, LockScope::exclusive}},
        // Letters match exactly, whole fields only.
        {"opaquetoken:x/i/s", kDefault},
        {"opaquetoken:x/II/SS", kDefault},
        {"opaquetoken:x/Infinity/Shared", kDefault},
        {"opaquetoken:x", kDefault},
        {"", kDefault},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_lock_token(c.token), c.shape) << c.token;
}

// The first opaquetoken inside parentheses wins, even after Not. Brackets and quotes have to be
// tracked on the way there, since the same characters mean nothing inside a quoted entity tag.
TEST(LockToken, FoundInIfHeader) {
    struct Case {
        const char* header;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {"(<opaquetoken:a/I/S>)", "opaquetoken:a/I/S"},
        {"  ( <opaquetoken:a/0/E> )  ", "opaquetoken:a/0/E"},
        {"<http://127.0.0.1:8080/dav/f> (<opaquetoken:a/0/E>)", "opaquetoken:a/0/E"},
        // A resource tag is never the token, even when it looks like one.
        {"<opaquetoken:tag> (<opaquetoken:a>)", "opaquetoken:a"},
        {"<opaquetoken:tag>", std::nullopt},
        // Tokens of other schemes are passed over.
        {"(<urn:uuid:1>) (<opaquetoken:b>)", "opaquetoken:b"},
        {"(Not <DAV:no-lock> <opaquetoken:c>)", "opaquetoken:c"},
        // An entity tag may hold the characters that delimit the rest.
        {"([\"x<opaquetoken:no>)]\"] <opaquetoken:d>)", "opaquetoken:d"},
        {"([W/\"e\"])", std::nullopt},
        {"(<opaquetoken:unterminated)", std::nullopt},
        {"opaquetoken:bare", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(lock_token_from_if(c.header), c.token) << c.header;
}

}  // namespace
}  // namespace orvi::webdav
