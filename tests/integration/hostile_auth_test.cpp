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

#include "support/basic_credentials.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

constexpr std::string_view kUser = "alice";
constexpr std::string_view kPassword = "correct-horse-battery";

// The answer without its Date field, in wire form.
std::string without_date(const RawResponse& r) {
    std::string out = std::to_string(r.status) + " " + r.reason + "\n";
    for (const auto& [name, value] : r.fields)
        if (name != "Date" && name != "date") out += name + ": " + value + "\n";
    return out + "\n" + r.body;
}

// Only kUser with kPassword is let in.
class HostileAuth : public FileApiFixture {
protected:
    HostileAuth() : FileApiFixture("orvi-hostile-auth", 2) {}
    void SetUp() override {
        FileApiAccess access;
        access.guest = false;
        access.user = std::string(kUser);
        access.password = std::string(kPassword);
        start(access);
    }
};

TEST_F(HostileAuth, EveryWrongPasswordGetsTheSameRefusal) {
    const std::string p(kPassword);
    const std::string cases[] = {
        basic_credentials(kUser, p.substr(0, p.size() - 1)),      // L - 1, a prefix
        basic_credentials(kUser, p + "x"),                        // L + 1, the password as a prefix
        basic_credentials(kUser, std::string("X").append(p, 1)),  // L, wrong first byte
        basic_credentials(kUser, p.substr(0, p.size() - 1) + "X"),  // L, wrong last byte
        basic_credentials(kUser, std::string(p.size(), 'a')),       // L, nothing in common
        basic_credentials(kUser, ""),
        basic_credentials(kUser, std::string(30'000, 'a')),
        basic_credentials(kUser, p + ":"),
        basic_credentials("alicf", p),  // the right password with a wrong user
        basic_credentials("", p),
        basic_credentials(std::string(kUser) + ":" + p, ""),
    };
    for (const char* target : {"/dav/", "/api/files"}) {
        SCOPED_TRACE(target);
        std::optional<std::string> first;
        for (const std::string& authorization : cases) {
            SCOPED_TRACE(authorization.substr(0, 60));
            RawResponse r = send("GET", target, {{"Authorization", authorization}});
            EXPECT_EQ(r.status, 401);
            if (!first) first = without_date(r);
            EXPECT_EQ(without_date(r), *first);
        }
        RawResponse ok = send("GET", target, {{"Authorization", basic_credentials(kUser, p)}});
        EXPECT_NE(ok.status, 401);
    }
}

}  // namespace
}  // namespace orvi::test
