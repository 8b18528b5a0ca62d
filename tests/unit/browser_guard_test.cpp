// Whether a request comes from the server's own pages, from a page the user
// admitted, or from elsewhere.
#include "app/browser_guard.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "http/message.hpp"

namespace orvi::app {
namespace {

// --- The browser checks ---

using FieldList = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs over one add at a time and in list order. A table row can therefore hold the
// same field name twice, which the cases with two Host or two Origin fields need.
http::Fields fields_of(const FieldList& list) {
    http::Fields out;
    for (const auto& [name, value] : list) out.add(name, value);
    return out;
}

// One request and the verdict expected for it. The name also becomes the last part of the
// GoogleTest test name, so it must be unique within its instantiation and hold only letters,
// digits and underscores.
struct OriginCase {
    const char* name;
    // A vector of pairs rather than a map, because a map would drop the second of two equal names.
    // An empty list is a request with no Host at all.
    FieldList fields;
    // The expected result when neither an admitted list nor a choice about a missing Host is
    // passed.
    bool own;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OriginCase. Without it a failure would print the struct as raw bytes instead of the case name.
void PrintTo(const OriginCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own. The three instantiations below share it, and their prefixes keep
// equal case names apart: "foreign" appears as both Host/OwnOrigin.Decides/foreign and
// Origin/OwnOrigin.Decides/foreign.
class OwnOrigin : public testing::TestWithParam<OriginCase> {};

TEST_P(OwnOrigin, Decides) {
    // Passes the fields alone, so a request without Host is expected to be refused here. The form
    // with a list and a MissingHost value is exercised by AdmittedOrigin.
    EXPECT_EQ(from_own_origin(fields_of(GetParam().fields)), GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Host, OwnOrigin,
    testing::Values(
        OriginCase{"ipv4", {{"Host", "127.0.0.1"}}, true},
        OriginCase{"ipv4_port", {{"Host", "127.0.0.1:8080"}}, true},
        OriginCase{"localhost", {{"Host", "localhost"}}, true},
        OriginCase{"localhost_any_case_port", {{"Host", "LOCALHOST:1"}}, true},
        OriginCase{"ipv6", {{"Host", "[::1]"}}, true},
        OriginCase{"ipv6_port", {{"Host", "[::1]:8080"}}, true}, OriginCase{"missing", {}, false},
        OriginCase{"empty", {{"Host", ""}}, false},
        OriginCase{"port_only", {{"Host", ":8080"}}, false},
        OriginCase{"foreign", {{"Host", "evil.com"}}, false},
        OriginCase{"foreign_port", {{"Host", "evil.com:8080"}}, false},
        // Names a rebinding site would send.
        OriginCase{"loopback_prefix", {{"Host", "127.0.0.1.evil.com"}}, false},
        OriginCase{"localhost_prefix", {{"Host", "localhost.evil"}}, false},
        OriginCase{"localhost_suffix", {{"Host", "evil-localhost"}}, false},
        OriginCase{"other_loopback_address", {{"Host", "127.0.0.2"}}, false},
        OriginCase{"ipv6_unbracketed", {{"Host", "::1"}}, false},
        OriginCase{"ipv6_trailing_text", {{"Host", "[::1]x"}}, false},
        OriginCase{"ipv6_other_address", {{"Host", "[::2]:8080"}}, false},
        OriginCase{"port_with_letters", {{"Host", "127.0.0.1:80a"}}, false},
        OriginCase{"two_ports", {{"Host", "127.0.0.1:80:80"}}, false},
        OriginCase{"two_fields", {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}}, false},
        OriginCase{"two_fields_one_foreign", {{"Host", "127.0.0.1"}, {"Host", "evil.com"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Origin, OwnOrigin,
    testing::Values(
        OriginCase{
            "equal", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}}, true},
        OriginCase{
            "equal_without_port", {{"Host", "localhost"}, {"Origin", "http://localhost"}}, true},
        OriginCase{"equal_ipv6", {{"Host", "[::1]:8080"}, {"Origin", "http://[::1]:8080"}}, true},
        // Scheme and host name are compared without regard to case.
        OriginCase{
            "other_case", {{"Host", "localhost:8080"}, {"Origin", "HTTP://LocalHost:8080"}}, true},
        OriginCase{"foreign", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://evil.com"}}, false},
        OriginCase{"null", {{"Host", "127.0.0.1:8080"}, {"Origin", "null"}}, false},
        OriginCase{"empty", {{"Host", "127.0.0.1:8080"}, {"Origin", ""}}, false},
        OriginCase{
            "https", {{"Host", "127.0.0.1:8080"}, {"Origin", "https://127.0.0.1:8080"}}, false},
        OriginCase{
            "other_port", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8081"}}, false},
        OriginCase{
            "port_missing", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1"}}, false},
        OriginCase{"other_loopback_name",
                   {{"Host", "127.0.0.1:8080"}, {"Origin", "http://localhost:8080"}},
                   false},
        OriginCase{
            "longer", {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080/"}}, false},
        OriginCase{"prefix_of_a_foreign_name",
                   {{"Host", "127.0.0.1"}, {"Origin", "http://127.0.0.1.evil.com"}},
                   false},
        OriginCase{"two_fields",
                   {{"Host", "127.0.0.1:8080"},
                    {"Origin", "http://127.0.0.1:8080"},
                    {"Origin", "http://127.0.0.1:8080"}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Sec-Fetch-Site can only take a pass away. The values cross-site and same-site refuse a request
// whose Host is fine, whereas same-origin and none leave the decision to the Host and Origin
// checks, so same-origin beside a foreign Host still fails. Refusing same-site matters because a
// site does not include the port: a page served from another port of this machine counts as
// same-site.
INSTANTIATE_TEST_SUITE_P(
    FetchSite, OwnOrigin,
    testing::Values(
        OriginCase{
            "cross_site", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "cross-site"}}, false},
        OriginCase{
            "same_site", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-site"}}, false},
        OriginCase{"cross_site_any_case",
                   {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "Cross-Site"}},
                   false},
        OriginCase{
            "same_origin", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "same-origin"}}, true},
        // Typed into the address bar or opened from a bookmark.
        OriginCase{"none", {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "none"}}, true},
        // A same-origin Origin does not excuse a cross-site fetch.
        OriginCase{"cross_site_with_own_origin",
                   {{"Host", "127.0.0.1:8080"},
                    {"Origin", "http://127.0.0.1:8080"},
                    {"Sec-Fetch-Site", "cross-site"}},
                   false},
        OriginCase{"same_origin_with_foreign_origin",
                   {{"Host", "127.0.0.1:8080"},
                    {"Origin", "http://evil.com"},
                    {"Sec-Fetch-Site", "same-origin"}},
                   false},
        OriginCase{"same_origin_with_foreign_host",
                   {{"Host", "evil.com"}, {"Sec-Fetch-Site", "same-origin"}},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Pages the user admitted, and requests without Host ---

const std::vector<WebOrigin> kAdmitted = {{"https", "shell.test", ""},
                                          {"http", "127.0.0.1", "9000"}};

// A request judged with kAdmitted in force. Unlike OriginCase it also carries the policy for a
// request without Host, since the same empty field list passes or fails depending on it.
struct AdmittedCase {
    const char* name;
    FieldList fields;
    // Matters only when there is no Host field whatever. An empty, foreign or repeated Host is
    // refused under either value.
    MissingHost missing;
    // True for a listed page as well as for the server's own pages, so it means "let through"
    // rather than "same origin".
    bool own;
};
// A separate overload, as AdmittedCase is unrelated to OriginCase and would otherwise be printed
// as bytes.
void PrintTo(const AdmittedCase& c, std::ostream* os) {
    *os << c.name;
}

class AdmittedOrigin : public testing::TestWithParam<AdmittedCase> {};

// Every case runs against the same two-entry list. One entry has no port and the other has port
// 9000, so both a superfluous and a lacking port can be tried against it.
TEST_P(AdmittedOrigin, Decides) {
    EXPECT_EQ(from_own_origin(fields_of(GetParam().fields), kAdmitted, GetParam().missing),
              GetParam().own);
}

constexpr MissingHost kRefused = MissingHost::refused;
// The policy that tolerates a missing Host; it names no host and is unrelated to the kAdmitted
// list.
constexpr MissingHost kAdmittedHost = MissingHost::admitted;

INSTANTIATE_TEST_SUITE_P(
    Listed, AdmittedOrigin,
    testing::Values(
        // What the shell's fetch sends: its origin, and cross-site.
        AdmittedCase{"shell_cross_site",
                     {{"Host", "127.0.0.1:8080"},
                      {"Origin", "https://shell.test"},
                      {"Sec-Fetch-Site", "cross-site"}},
                     kRefused,
                     true},
        AdmittedCase{"shell_other_case",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "HTTPS://Shell.TEST"}},
                     kRefused,
                     true},
        AdmittedCase{"listed_port",
                     {{"Host", "127.0.0.1:8080"},
                      {"Origin", "http://127.0.0.1:9000"},
                      {"Sec-Fetch-Site", "same-site"}},
                     kRefused,
                     true},
        // The own origin still passes beside the listed ones.
        AdmittedCase{"own_origin",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1:8080"}},
                     kRefused,
                     true},
        // The port is compared exactly; a missing one is another origin.
        AdmittedCase{"other_port",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "https://shell.test:8443"}},
                     kRefused,
                     false},
        AdmittedCase{"listed_without_port",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "http://127.0.0.1"}},
                     kRefused,
                     false},
        AdmittedCase{"other_scheme",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "http://shell.test"}},
                     kRefused,
                     false},
        AdmittedCase{"suffix_of_listed_name",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "https://evilshell.test"}},
                     kRefused,
                     false},
        AdmittedCase{"listed_with_path",
                     {{"Host", "127.0.0.1:8080"}, {"Origin", "https://shell.test/"}},
                     kRefused,
                     false},
        AdmittedCase{"null", {{"Host", "127.0.0.1:8080"}, {"Origin", "null"}}, kRefused, false},
        // Without an Origin there is nothing to match: the fetch-site rule applies.
        AdmittedCase{"cross_site_without_origin",
                     {{"Host", "127.0.0.1:8080"}, {"Sec-Fetch-Site", "cross-site"}},
                     kRefused,
                     false},
        // The listed page talking to a rebound name is still refused.
        AdmittedCase{"listed_origin_foreign_host",
                     {{"Host", "rebound.test:8080"}, {"Origin", "https://shell.test"}},
                     kRefused,
                     false},
        AdmittedCase{"listed_origin_twice",
                     {{"Host", "127.0.0.1:8080"},
                      {"Origin", "https://shell.test"},
                      {"Origin", "https://shell.test"}},
                     kRefused,
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NoHost, AdmittedOrigin,
    testing::Values(
        AdmittedCase{"refused_by_default", {}, kRefused, false},
        AdmittedCase{"admitted_when_asked", {}, kAdmittedHost, true},
        AdmittedCase{"empty_host_is_no_missing_host", {{"Host", ""}}, kAdmittedHost, false},
        AdmittedCase{"foreign_host_still_refused", {{"Host", "evil.com"}}, kAdmittedHost, false},
        AdmittedCase{"two_hosts_still_refused",
                     {{"Host", "127.0.0.1"}, {"Host", "127.0.0.1"}},
                     kAdmittedHost,
                     false},
        // No Host to compare with: only a listed origin can match.
        AdmittedCase{
            "own_looking_origin", {{"Origin", "http://127.0.0.1:8080"}}, kAdmittedHost, false},
        AdmittedCase{"listed_origin", {{"Origin", "https://shell.test"}}, kAdmittedHost, true},
        AdmittedCase{"cross_site", {{"Sec-Fetch-Site", "cross-site"}}, kAdmittedHost, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvi::app
