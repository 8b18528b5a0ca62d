// The Basic credential rules, and the /dav row that applies them.
#include "app/basic_auth.hpp"

#include <gtest/gtest.h>

#include "app/app_state.hpp"
#include "app/router.hpp"
#include "support/run_sync.hpp"
#include "support/watched_body.hpp"

namespace orvi::app {
namespace {

// Writes two lower-case digits for each byte, so a 32-byte digest gives the 64 characters that the
// expected strings have.
std::string hex(const Sha256Digest& d) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : d) {
        // The high half comes first: 0xba gives "b", then "a". A byte below 16 keeps its leading
        // zero, so 0x0f gives "0f".
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// SHA-256 works on 64-byte blocks and appends one marker byte and an 8-byte length. 55 + 1 + 8 is
// exactly 64, while 64 bytes of data fill a block and push the padding into another. 1000 bytes
// make 15 full blocks and 40 bytes over.
TEST(Sha256, KnownDigestsAcrossBlockBoundaries) {
    struct Case {
        std::string data;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 55 bytes still fit the length in one block; 56 need a second.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000, 'a'),
         "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for (const Case& c : cases) {
        // The lengths in the table all differ, so the length alone identifies the failing row.
        SCOPED_TRACE(c.data.size());
        EXPECT_EQ(hex(sha256(c.data)), c.digest);
    }
}

TEST(ConstantTimeEqual, ComparesEveryByteAndTheLength) {
    std::string long_a(1000, 'x'), long_b = long_a;
    // The difference sits in the last of 1000 bytes, so a comparison that stopped early would
    // wrongly report equality.
    long_b.back() = 'y';
    EXPECT_TRUE(constant_time_equal("", ""));
    EXPECT_TRUE(constant_time_equal("secret", "secret"));
    EXPECT_TRUE(constant_time_equal(long_a, long_a));
    EXPECT_FALSE(constant_time_equal("secret", "Secret"));
    EXPECT_FALSE(constant_time_equal("secret", "secre"));
    // The explicit length keeps the NUL, giving 4 bytes against 3. A comparison that stopped at
    // the NUL would call them equal.
    EXPECT_FALSE(constant_time_equal(std::string("abc\0", 4), "abc"));
    EXPECT_FALSE(constant_time_equal("", "a"));
    EXPECT_FALSE(constant_time_equal(long_a, long_b));
}

// Each row changes one thing about an accepted header or about the configured pair. The scheme
// must be exactly "Basic" and one space, the base64 must be strictly well formed, and the decoded
// text is split at its first colon. Passwords are compared as UTF-8, so the Latin-1 and UTF-8
// encodings of one password are both accepted.
TEST(CredentialsMatch, EveryRuleOfTheHeader) {
    // No password configured is not the same as an empty one: "YWxpY2U6" decodes to "alice:" and
    // is still refused against this value.
    const std::optional<std::string> kNoPass;
    struct Case {
        const char* name;
        // nullopt stands for a request without the field, which is a different input from a field
        // with an empty value.
        std::optional<std::string> header;
        std::string user;
        std::optional<std::string> pass;
        bool accepted;
    };
    // "alice:secret1" is YWxpY2U6c2VjcmV0MQ==.
    const std::vector<Case> cases = {
        {"good", "Basic YWxpY2U6c2VjcmV0MQ==", "alice", "secret1", true},
        {"missing", std::nullopt, "alice", "secret1", false},
        {"empty_value", "", "alice", "secret1", false},
        {"scheme_only", "Basic ", "alice", "secret1", false},
        {"scheme_lower_case", "basic YWxpY2U6c2VjcmV0MQ==", "alice", "secret1", false},
        {"scheme_upper_case", "BASIC YWxpY2U6c2VjcmV0MQ==", "alice", "secret1", false},
        {"tab_after_scheme", "Basic\tYWxpY2U6c2VjcmV0MQ==", "alice", "secret1", false},
        {"two_spaces", "Basic  YWxpY2U6c2VjcmV0MQ==", "alice", "secret1", false},
        {"trailing_space", "Basic YWxpY2U6c2VjcmV0MQ== ", "alice", "secret1", false},
        {"trailing_tab", "Basic YWxpY2U6c2VjcmV0MQ==\t", "alice", "secret1", false},
        {"padding_missing", "Basic YWxpY2U6c2VjcmV0MQ", "alice", "secret1", false},
        {"padding_superfluous", "Basic YWxpY2U6c2VjcmV0MQ===", "alice", "secret1", false},
        {"padding_in_middle", "Basic YWxpY2U=c2VjcmV0MQ==", "alice", "secret1", false},
        // Same bytes to a lax decoder: the spare bits of "R" are not zero.
        {"spare_bits_set", "Basic YWxpY2U6c2VjcmV0MR==", "alice", "secret1", false},
        {"byte_above_126", "Basic YWxpY2U6c2VjcmV0MQ==\xC3\xA9", "alice", "secret1", false},
        {"control_char", "Basic YWxpY2U6c2Vj\x01cmV0MQ==", "alice", "secret1", false},
        {"no_colon_even_if_user", "Basic YWxpY2U=", "alice", "secret1", false},
        {"utf8_password", "Basic YWxpY2U6cMOkc3M=", "alice", "p\xC3\xA4ss", true},
        // Bytes that are not UTF-8 are ISO-8859-1: "Gr\xFC\xDF" is "Gr\u00FC\u00DF",
        // and 0xFF is "\u00FF", never the raw byte.
        {"latin1_password", "Basic YWxpY2U6R3L832U=", "alice",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         true},
        {"utf8_form_same_password", "Basic YWxpY2U6R3LDvMOfZQ==", "alice",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         true},
        {"latin1_user", "Basic SvxyZ2VuOnB3", "J\xC3\xBCrgen", "pw", true},
        {"latin1_is_not_raw_bytes", "Basic YWxpY2U6/w==", "alice", "\xFF", false},
        {"latin1_byte_ff", "Basic YWxpY2U6/w==", "alice", "\xC3\xBF", true},
        // A truncated UTF-8 sequence read as Latin-1 is "p\u00C3", not "p\u00E4".
        {"truncated_utf8", "Basic YWxpY2U6cMM=", "alice", "p\xC3\xA4", false},
        {"truncated_utf8_as_latin1", "Basic YWxpY2U6cMM=", "alice", "p\xC3\x83", true},
        {"user_case_differs", "Basic QWxpY2U6c2VjcmV0MQ==", "alice", "secret1", false},
        {"password_prefix", "Basic YWxpY2U6c2VjcmV0", "alice", "secret1", false},
        {"password_longer", "Basic YWxpY2U6c2VjcmV0MTI=", "alice", "secret1", false},
        {"wrong_user_right_password", "Basic YWxpY2U6c2VjcmV0MQ==", "bob", "secret1", false},
        // "alice:se:cr:et": only the first ":" separates.
        {"colons_in_password", "Basic YWxpY2U6c2U6Y3I6ZXQ=", "alice", "se:cr:et", true},
        {"split_at_last_colon", "Basic YWxpY2U6c2U6Y3I6ZXQ=", "alice:se:cr", "et", false},
        // ":" alone is an empty user and an empty password.
        {"empty_pair", "Basic Og==", "", "", true},
        {"empty_pair_other_user", "Basic Og==", "alice", "", false},
        {"empty_pair_no_pass", "Basic Og==", "", kNoPass, false},
        {"no_pass_configured", "Basic YWxpY2U6c2VjcmV0MQ==", "alice", kNoPass, false},
        {"no_pass_empty_password", "Basic YWxpY2U6", "alice", kNoPass, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing field is passed as a null pointer and an empty one as a pointer to an empty
        // string. The pointer refers into c, which outlives the call.
        const std::string* header = c.header ? &*c.header : nullptr;
        EXPECT_EQ(credentials_match(header, c.user, c.pass), c.accepted);
    }
}

using test::WatchedBody;

// Without a file service an admitted request ends in 501, so 401 and 501 tell
// the credential decision apart.
class DavEntry : public ::testing::Test {
protected:
    // The allow-list stays empty here, so by default the credentials alone decide. Tests change
    // state_ freely, as the framework builds a new fixture for each of them.
    DavEntry() {
        state_.dav_user = "alice";
        state_.dav_pass = "secret1";
        peer_ = http::PeerAddress{*http::parse_ip_literal("127.0.0.1"), 40000};
    }
    // The row without the two layers, so a refusal shows only its own fields.
    http::Response run(http::Request& req) {
        // The request is taken by non-const reference, so tests must keep it in a named variable
        // and cannot pass a temporary.
        return test::run_sync(run_route(state_, peer_, req, match_route(req.path())));
    }
    static http::Request request(std::vector<std::string> authorizations) {
        http::Request req;
        req.method = "PUT";
        req.target = "/dav/a.txt";
        // Each string becomes an Authorization field of its own, in the given order, and an empty
        // vector adds none. The tests for duplicate and absent fields depend on this.
        for (auto& a : authorizations) req.fields.add("Authorization", std::move(a));
        return req;
    }

    app::AppState state_;
    std::optional<http::PeerAddress> peer_;
};

constexpr const char* kGood = "Basic YWxpY2U6c2VjcmV0MQ==";
constexpr const char* kWrong = "Basic YWxpY2U6d3Jvbmc=";  // alice:wrong

TEST_F(DavEntry, RefusalIsBareAndLeavesTheBodyUnread) {
    auto body = std::make_shared<WatchedBody>();
    http::Request req = request({kWrong});
    // The pointer is shared, so the test still holds the body after the run and can see whether it
    // was read.
    req.body = body;
    http::Response res = run(req);
    EXPECT_EQ(res.status, 401);
    // Exactly one field is allowed. This has to be an ASSERT because the next lines dereference
    // begin().
    ASSERT_EQ(res.fields.size(), 1u);
    EXPECT_EQ(res.fields.begin()->name, "WWW-Authenticate");
    EXPECT_EQ(res.fields.begin()->value, "Basic realm=\"WebDAV\", charset=\"UTF-8\"");
    EXPECT_EQ(std::get<std::string>(res.body), "Unauthorized");
    EXPECT_FALSE(body->read);
}

// A later field neither spoils a good first one nor rescues a wrong one.
TEST_F(DavEntry, OnlyTheFirstAuthorizationFieldCounts) {
    http::Request good_first = request({kGood, kWrong});
    http::Request wrong_first = request({kWrong, kGood});
    EXPECT_EQ(run(good_first).status, 501);
    EXPECT_EQ(run(wrong_first).status, 401);
}

TEST_F(DavEntry, GuestModeIgnoresAuthorization) {
    state_.dav_guest = true;
    // Without a password the credential check would refuse these requests, so a 501 can only come
    // from guest mode. The last request's value is not even a well-formed header, which shows that
    // the field plays no part.
    state_.dav_pass.reset();
    http::Request none = request({});
    http::Request wrong = request({kWrong});
    http::Request garbage = request({"\x01\xFF"});
    EXPECT_EQ(run(none).status, 501);
    EXPECT_EQ(run(wrong).status, 501);
    EXPECT_EQ(run(garbage).status, 501);
}

TEST_F(DavEntry, AllowListComesFirst) {
    state_.allowed_ips.insert(*http::parse_ip_literal("10.0.0.1"));
    // The request carries good credentials in both rounds, so neither a valid login nor guest mode
    // gets past the list. A 401 in the first round would mean that the order had changed.
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest);
        state_.dav_guest = guest;
        http::Request req = request({kGood});
        http::Response res = run(req);
        EXPECT_EQ(res.status, 403);
        EXPECT_EQ(std::get<std::string>(res.body), "Access denied");
    }
}

}  // namespace
}  // namespace orvi::app
