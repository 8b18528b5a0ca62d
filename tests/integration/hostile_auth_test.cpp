// Wrong passwords shaped to learn something about the right one: shorter,
// longer, of the same length, sharing a prefix, differing only in the first
// byte. Every one of them gets the very same refusal, so nothing in the
// answer tells them apart. (How long a refusal takes is measured by
// bench/run_auth_timing.sh; tests assert no timings.)
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "http/blocking_pool.hpp"
#include "support/http_client.hpp"
#include "support/in_process_server.hpp"
#include "support/temp_dir.hpp"

namespace orvi::test {
namespace {

constexpr std::string_view kUser = "alice";
constexpr std::string_view kPassword = "correct-horse-battery";

std::string base64(std::string_view in) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, in.size() - i);
        unsigned v = 0;
        for (std::size_t j = 0; j < 3; ++j)
            v = v << 8 | (j < n ? static_cast<unsigned char>(in[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j)
            out += j <= n ? kAlphabet[(v >> (18 - 6 * j)) & 63] : '=';
    }
    return out;
}

std::string basic(std::string_view user, std::string_view password) {
    return "Basic " + base64(std::string(user) + ":" + std::string(password));
}

// The answer without its Date field, in wire form.
std::string without_date(const RawResponse& r) {
    std::string out = std::to_string(r.status) + " " + r.reason + "\n";
    for (const auto& [name, value] : r.fields)
        if (name != "Date" && name != "date") out += name + ": " + value + "\n";
    return out + "\n" + r.body;
}

TEST(HostileAuth, EveryWrongPasswordGetsTheSameRefusal) {
    TempDir root{"orvi-hostile-auth"};
    http::BlockingPool pool{2};
    FileApiAccess access;
    access.guest = false;
    access.user = std::string(kUser);
    access.password = std::string(kPassword);
    auto server = start_file_api_server(root.path(), pool, access);

    const std::string p(kPassword);
    const std::string cases[] = {
        basic(kUser, p.substr(0, p.size() - 1)),        // L - 1, a prefix
        basic(kUser, p + "x"),                          // L + 1, the password as a prefix
        basic(kUser, "X" + p.substr(1)),                // L, wrong first byte
        basic(kUser, p.substr(0, p.size() - 1) + "X"),  // L, wrong last byte
        basic(kUser, std::string(p.size(), 'a')),       // L, nothing in common
        basic(kUser, ""),
        basic(kUser, std::string(30'000, 'a')),
        basic(kUser, p + ":"),
        basic("alicf", p),  // the right password with a wrong user
        basic("", p),
        basic(std::string(kUser) + ":" + p, ""),
    };
    for (const char* target : {"/dav/", "/api/files"}) {
        SCOPED_TRACE(target);
        std::optional<std::string> first;
        for (const std::string& authorization : cases) {
            SCOPED_TRACE(authorization.substr(0, 60));
            RawResponse r = fetch("127.0.0.1", server->port(),
                                  make_request("GET", target, {{"Authorization", authorization}}));
            EXPECT_EQ(r.status, 401);
            if (!first) first = without_date(r);
            EXPECT_EQ(without_date(r), *first);
        }
        RawResponse ok = fetch("127.0.0.1", server->port(),
                               make_request("GET", target, {{"Authorization", basic(kUser, p)}}));
        EXPECT_NE(ok.status, 401);
    }
}

}  // namespace
}  // namespace orvi::test
