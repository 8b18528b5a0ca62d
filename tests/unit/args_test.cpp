/*
 * Pins down the command line contract: which arguments parse_args turns into an Args record, which
 * end in a ParseExit with a status and text, and what scrub_secret_arguments leaves in argv. Argv
 * builds the writable argument vector, and parse runs one command line through it when the test
 * needs only the result. Most option forms are rows of parameterised suites, so a new case is
 * usually a new row and not a new test. The password file tests write real files into a temporary
 * directory, and the scrub tests keep their Argv to read it again afterwards.
 */
#include "app/args.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.hpp"
#include "support/temp_dir.hpp"

namespace orvi::app {
namespace {

// Usage errors must end with exactly this line, newline included, so a change of its wording in
// the parser has to be made here too.
constexpr std::string_view kHint = "Run with --help for more information.\n";

// argv as main receives it, owning its strings and writable (for the scrub).
class Argv {
public:
    // Pointers are taken only once storage_ is complete. Growing the vector moves its strings, and
    // a short string keeps its characters inside the object, so a pointer taken earlier would
    // dangle. The closing null matches the argv that main receives.
    Argv(std::vector<std::string> args, std::string program = "orvi_editor_admin") {
        storage_.push_back(std::move(program));
        for (auto& a : args) storage_.push_back(std::move(a));
        for (auto& s : storage_) pointers_.push_back(s.data());
        pointers_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage_.size()); }
    char** argv() { return pointers_.data(); }
    // Skips the program name in front and the null at the end, so a test compares just the
    // arguments it passed in.
    std::vector<std::string> strings() const {
        // Through the pointers: the scrub writes into that memory.
        return {pointers_.begin() + 1, pointers_.end() - 1};
    }

private:
    // Owns the characters that pointers_ refers to. It must not change after construction, and a
    // copy of an Argv would still point into the original's strings.
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

// The Argv dies on return while the tests go on to read the result, so this also relies on the
// result owning its strings. Tests that scrub build an Argv themselves, because they need the
// memory afterwards.
ParseResult parse(std::vector<std::string> args) {
    Argv argv(std::move(args));
    return parse_args(argv.argc(), argv.argv());
}

// The password is expected to be absent, not an empty string: no password given and an empty one
// are different cases, and the latter is refused further down.
TEST(ArgsParse, DefaultsWithoutArguments) {
    const ParseResult result = parse({});
    ASSERT_TRUE(std::holds_alternative<Args>(result));
    const Args& args = std::get<Args>(result);
    EXPECT_EQ(args.content_dir, "./content");
    EXPECT_TRUE(args.allowed_ips.empty());
    EXPECT_EQ(args.dav_user, "admin");
    EXPECT_EQ(args.dav_pass, std::nullopt);
    EXPECT_FALSE(args.dav_guest);
    EXPECT_FALSE(args.file_api);
    EXPECT_FALSE(args.dav_discovery);
    EXPECT_FALSE(args.dav_locks);
    EXPECT_FALSE(args.dav_props);
}

// Mixes the three spellings of the option. The list keeps all three addresses in the order typed,
// duplicate included; only make_allow_set reduces them to two.
TEST(ArgsParse, EveryAllowOccurrenceIsKeptAndTheSetCollapsesDuplicates) {
    const ParseResult result = parse({"-a", "127.0.0.1", "--allow", "::1", "--allow=127.0.0.1"});
    ASSERT_TRUE(std::holds_alternative<Args>(result));
    const Args& args = std::get<Args>(result);
    ASSERT_EQ(args.allowed_ips.size(), 3u);
    EXPECT_EQ(args.allowed_ips[0], *http::parse_ip_literal("127.0.0.1"));
    EXPECT_EQ(args.allowed_ips[1], *http::parse_ip_literal("::1"));
    EXPECT_EQ(args.allowed_ips[2], *http::parse_ip_literal("127.0.0.1"));
    const AllowSet set = make_allow_set(args.allowed_ips);
    EXPECT_EQ(set.size(), 2u);
}

// Folding the mapped form into plain IPv4 would leave one entry here. Whoever compares a peer
// address with the set has to keep the two forms apart in the same way.
TEST(ArgsParse, MappedV6AndPlainV4AreSeparateAllowEntries) {
    const ParseResult result = parse({"-a", "::ffff:10.0.0.1", "-a", "10.0.0.1"});
    ASSERT_TRUE(std::holds_alternative<Args>(result));
    EXPECT_EQ(make_allow_set(std::get<Args>(result).allowed_ips).size(), 2u);
}

// The defaults repeat those of the parser, so a row names only what its arguments change. Rows are
// filled by position: one that sets dav_guest has to spell out the directory, user and password
// before it, and a new field belongs at the end so that existing rows keep their meaning.
struct Accepted {
    const char* name;
    std::vector<std::string> args;
    std::string content_dir = "./content";
    std::string dav_user = "admin";
    std::optional<std::string> dav_pass = std::nullopt;
    bool dav_guest = false;
    bool file_api = false;
    bool dav_discovery = false;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on a failure, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

class ArgsAccepted : public testing::TestWithParam<Accepted> {};

TEST_P(ArgsAccepted, FillsTheRecord) {
    const Accepted& c = GetParam();
    const ParseResult result = parse(c.args);
    // The text after << is evaluated only when the assertion fails, that is, when the variant does
    // hold a ParseExit, so this std::get does not throw on a successful parse.
    ASSERT_TRUE(std::holds_alternative<Args>(result)) << std::get<ParseExit>(result).err;
    const Args& args = std::get<Args>(result);
    EXPECT_EQ(args.content_dir, c.content_dir);
    EXPECT_EQ(args.dav_user, c.dav_user);
    EXPECT_EQ(args.dav_pass, c.dav_pass);
    EXPECT_EQ(args.dav_guest, c.dav_guest);
    EXPECT_EQ(args.file_api, c.file_api);
    EXPECT_EQ(args.dav_discovery, c.dav_discovery);
}

// The lambda at the end builds the test names from `name`, which therefore must be unique within
// the suite and consist of letters, digits and underscores. The trailing booleans are guest, file
// API and discovery, in that order: the dav_discovery row reads true, false, true.
INSTANTIATE_TEST_SUITE_P(
    ArgsForms, ArgsAccepted,
    testing::Values(
        Accepted{"short_separate", {"-c", "DIR"}, "DIR"},
        Accepted{"short_joined", {"-cDIR"}, "DIR"},
        Accepted{"long_separate", {"--content-dir", "DIR"}, "DIR"},
        Accepted{"long_equals", {"--content-dir=DIR"}, "DIR"},
        // Content directories are bytes, not necessarily UTF-8.
        Accepted{"non_utf8_dir", {"-c", "caf\xe9"}, "caf\xe9"},
        // CLI11 splits "[a,b]" into a list for options that take several
        // values; here each value must stay exactly as typed.
        Accepted{"bracketed_values_verbatim",
                 {"-c", "[x,y]", "--dav-pass", "[pw]"},
                 "[x,y]",
                 "admin",
                 "[pw]"},
        Accepted{"user", {"--dav-user", "bob"}, "./content", "bob"},
        Accepted{"pass_separate", {"--dav-pass", "s3cret"}, "./content", "admin", "s3cret"},
        Accepted{"pass_equals", {"--dav-pass=s3cret"}, "./content", "admin", "s3cret"},
        Accepted{"pass_starting_with_dash", {"--dav-pass", "-x"}, "./content", "admin", "-x"},
        Accepted{"guest", {"--dav-guest"}, "./content", "admin", std::nullopt, true},
        // The word after --dav-user is its value even when it looks like
        // an option, so this is a user name and not a flag with a value.
        Accepted{"user_looking_like_guest_flag",
                 {"--dav-user", "--dav-guest=x"},
                 "./content",
                 "--dav-guest=x"},
        Accepted{"all_together",
                 {"--dav-guest", "-c", "d", "--dav-user=u", "--dav-pass", "p", "-a", "::1"},
                 "d",
                 "u",
                 "p",
                 true},
        Accepted{"file_api", {"--file-api"}, "./content", "admin", std::nullopt, false, true},
        Accepted{"file_api_with_guest",
                 {"--file-api", "--dav-guest", "-c", "d"},
                 "d",
                 "admin",
                 std::nullopt,
                 true,
                 true},
        // As with --dav-user above: the value of --dav-user, not the flag.
        Accepted{"user_looking_like_file_api_flag",
                 {"--dav-user", "--file-api"},
                 "./content",
                 "--file-api"},
        Accepted{"dav_discovery",
                 {"--dav-discovery", "--dav-guest"},
                 "./content",
                 "admin",
                 std::nullopt,
                 true,
                 false,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// `reason` is searched as a substring, so a row states only the part of the message that matters.
// Usually that is the option's long name, even if the short one was typed: "-c" without a value
// must be reported as --content-dir.
struct Refused {
    const char* name;
    std::vector<std::string> args;
    std::string reason;  // expected somewhere in the message
};
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

class ArgsUsageError : public testing::TestWithParam<Refused> {};

// Status 2 with empty standard output tells a usage error from the help text, which has status 0
// and empty error output. The newline put before the hint requires it to stand on a line of its
// own, after the reason.
TEST_P(ArgsUsageError, EndsWithStatusTwoAndTheHint) {
    const ParseResult result = parse(GetParam().args);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
    const ParseExit& exit = std::get<ParseExit>(result);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    EXPECT_TRUE(exit.err.ends_with("\n" + std::string(kHint))) << exit.err;
    EXPECT_NE(exit.err.find(GetParam().reason), std::string::npos) << exit.err;
}

INSTANTIATE_TEST_SUITE_P(
    ArgsParser, ArgsUsageError,
    testing::Values(
        Refused{"unknown_option", {"--bogus"}, "--bogus"},
        Refused{"no_version_option", {"--version"}, "--version"},
        Refused{"unknown_short", {"-V"}, "-V"}, Refused{"positional", {"stray"}, "stray"},
        Refused{"positional_after_double_dash", {"--", "x"}, "x"},
        Refused{"missing_value", {"--content-dir"}, "--content-dir"},
        Refused{"missing_value_short", {"-c"}, "--content-dir"},
        Refused{"missing_address", {"-a"}, "--allow"},
        Refused{"two_addresses_in_one_occurrence", {"-a", "::1", "127.0.0.1"}, "127.0.0.1"},
        Refused{"content_dir_twice", {"-c", "a", "--content-dir", "b"}, "--content-dir"},
        Refused{"user_twice", {"--dav-user", "a", "--dav-user=b"}, "--dav-user"},
        Refused{"pass_twice", {"--dav-pass", "a", "--dav-pass", "b"}, "--dav-pass"},
        Refused{"guest_twice", {"--dav-guest", "--dav-guest"}, "--dav-guest"},
        Refused{"guest_true", {"--dav-guest=true"}, "--dav-guest"},
        Refused{"guest_false", {"--dav-guest=false"}, "--dav-guest"},
        Refused{"guest_x", {"--dav-guest=x"}, "--dav-guest"},
        Refused{"guest_empty_value", {"--dav-guest="}, "--dav-guest"},
        Refused{"file_api_twice", {"--file-api", "--file-api"}, "--file-api"},
        Refused{"file_api_true", {"--file-api=true"}, "--file-api"},
        Refused{"file_api_false", {"--file-api=false"}, "--file-api"},
        Refused{"file_api_empty_value", {"--file-api="}, "--file-api"},
        Refused{"dav_discovery_twice", {"--dav-discovery", "--dav-discovery"}, "--dav-discovery"},
        Refused{"dav_discovery_true", {"--dav-discovery=true"}, "--dav-discovery"},
        Refused{"dav_locks_twice", {"--dav-locks", "--dav-locks"}, "--dav-locks"},
        Refused{"dav_locks_true", {"--dav-locks=true"}, "--dav-locks"},
        Refused{"dav_props_twice", {"--dav-props", "--dav-props"}, "--dav-props"},
        Refused{"dav_props_false", {"--dav-props=false"}, "--dav-props"},
        Refused{"voice_twice", {"--voice", "--voice"}, "--voice"},
        Refused{"voice_true", {"--voice=true"}, "--voice"},
        Refused{"voice_model_missing_value", {"--voice-model"}, "--voice-model"},
        Refused{"voice_model_twice", {"--voice-model", "a", "--voice-model", "b"}, "--voice-model"},
        Refused{
            "pass_and_pass_file", {"--dav-pass", "a", "--dav-pass-file", "/dev/null"}, "excludes"},
        // An empty password would admit anyone who names the user.
        Refused{"pass_empty", {"--dav-pass", ""}, "--dav-pass <DAV_PASS>: the password is empty"},
        Refused{
            "pass_empty_with_guest", {"--dav-guest", "--dav-pass", ""}, "the password is empty"},
        Refused{"allow_origin_missing_value", {"--allow-origin"}, "--allow-origin"}),
    [](const auto& info) { return std::string(info.param.name); });

// The part of the message that follows the quoted value. Rows that put the value in front also
// check that the error quotes what was typed; the others check only this part.
constexpr std::string_view kBadAddress = "for '--allow <ALLOWED_IPS>': invalid IP address syntax";

// A second set of rows for the ArgsUsageError suite, so status, empty output and hint are checked
// here as well. Only a bare address literal passes: no host name, prefix length, brackets, zone or
// leading zero, although some of these are valid in URLs or for other tools.
INSTANTIATE_TEST_SUITE_P(
    ArgsBadAddress, ArgsUsageError,
    testing::Values(
        Refused{"host_name", {"-a", "localhost"}, "'localhost' " + std::string(kBadAddress)},
        Refused{"prefix", {"--allow=127.0.0.1/32"}, "'127.0.0.1/32' " + std::string(kBadAddress)},
        Refused{"three_fields", {"-a", "1.2.3"}, std::string(kBadAddress)},
        Refused{"leading_zero", {"--allow", "01.2.3.4"}, std::string(kBadAddress)},
        Refused{"brackets", {"-a", "[::1]"}, std::string(kBadAddress)},
        Refused{"zone", {"-a", "fe80::1%eth0"}, std::string(kBadAddress)},
        // A good first address does not excuse a bad second one.
        Refused{"second_of_two", {"-a", "::1", "-a", "::1::"}, "'::1::' "}),
    [](const auto& info) { return std::string(info.param.name); });

// The program is given with a directory in front, while the expected usage line shows just the
// last part of the path. Both spellings of the option have to give the full text.
TEST(ArgsHelp, ListsEveryOptionAndEndsWithStatusZero) {
    for (const char* flag : {"-h", "--help"}) {
        SCOPED_TRACE(flag);
        Argv argv({flag}, "/opt/bin/orvi_editor_admin");
        const ParseResult result = parse_args(argv.argc(), argv.argv());
        ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
        const ParseExit& exit = std::get<ParseExit>(result);
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.err, "");
        EXPECT_TRUE(exit.out.starts_with(
            "Orvi Editor UI \u2014 HTTP admin interface with WebDAV and RPC proxy\n"))
            << exit.out;
        // Each piece has to appear unbroken, so a formatter that wrapped the --allow description
        // in the middle would fail here. The order of the pieces and the spacing between them are
        // left free.
        for (const char* text :
             {"Usage: orvi_editor_admin [OPTIONS]",
              "-h,--help",
              "Print help",
              "-c,--content-dir <CONTENT_DIR>",
              "./content",
              "Content directory to serve files from",
              "-a,--allow <ALLOWED_IPS>",
              "Allowed IP addresses (can specify multiple times). If empty, all IPs allowed",
              "--dav-user <DAV_USER>",
              "=admin",
              "WebDAV username",
              "--dav-pass <DAV_PASS>",
              "WebDAV password",
              "--dav-pass-file <DAV_PASS_FILE>",
              "--dav-guest",
              "Allow guest access to WebDAV",
              "--file-api",
              "--dav-locks",
              "--dav-props",
              "--allow-origin <ORIGIN>",
              "parent shell",
              "--voice",
              "/ws/voice",
              "--voice-model <DIR>"})
            EXPECT_NE(exit.out.find(text), std::string::npos) << text << "\n" << exit.out;
        // Goes with the no_version_option row above: the option is neither accepted nor
        // advertised.
        EXPECT_EQ(exit.out.find("--version"), std::string::npos);
    }
}

// The records are copied out because each parse result is a temporary that dies at the end of its
// statement; a reference into it would dangle. If the arguments were refused, std::get would throw
// and fail the test.
TEST(ArgsParse, VoiceIsOffUnlessAsked) {
    const Args plain = std::get<Args>(parse({}));
    EXPECT_FALSE(plain.voice);
    EXPECT_EQ(plain.voice_model, "");
    const Args asked = std::get<Args>(parse({"--voice", "--voice-model", "/models/de"}));
    EXPECT_TRUE(asked.voice);
    EXPECT_EQ(asked.voice_model, "/models/de");
}

// The address alone would be a usage error with status 2, as the host_name row shows. Status 0
// proves that the request for help is settled before that value is judged.
TEST(ArgsHelp, WinsOverLaterArguments) {
    const ParseResult result = parse({"--help", "-a", "not-an-address"});
    ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
    EXPECT_EQ(std::get<ParseExit>(result).status, 0);
}

// GoogleTest builds a new fixture for each test, so each one starts with an empty directory of its
// own, which goes away with dir_.
class ArgsPasswordFile : public testing::Test {
protected:
    // The stream is a temporary, closed and flushed at the end of its statement, so the file is
    // complete before the path is returned. Binary mode keeps CR and LF as given. Every call
    // writes the same file, so a later one replaces the earlier content.
    std::string write(std::string_view content) {
        const std::string path = (dir_.path() / "pass").string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    ParseResult parse_with(const std::string& path) { return parse({"--dav-pass-file", path}); }

    test::TempDir dir_{"orvi-args"};
};

// The rows follow one rule: cut at the first LF, then drop a single CR directly before it.
// "a\rb\r\n" is cut to "a\rb\r" and ends as "a\rb", while "s3cret\r" has no LF and keeps its CR as
// part of the password.
TEST_F(ArgsPasswordFile, TakesTheFirstLineWithoutItsEnding) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"s3cret\n", "s3cret"},
        {"s3cret\r\n", "s3cret"},
        {"s3cret", "s3cret"},
        {"s3cret\nsecond line\n", "s3cret"},
        {"two words \t\n", "two words \t"},  // no trimming beyond the line end
        {"a\rb\r\n", "a\rb"},
        {"s3cret\r", "s3cret\r"},  // a CR without LF is no line ending
    };
    for (const auto& [content, expected] : cases) {
        // PrintToString escapes CR and LF, so the trace shows which line ending failed.
        SCOPED_TRACE(testing::PrintToString(std::string(content)));
        const ParseResult result = parse_with(write(content));
        ASSERT_TRUE(std::holds_alternative<Args>(result)) << std::get<ParseExit>(result).err;
        EXPECT_EQ(std::get<Args>(result).dav_pass, std::string(expected));
    }
}

// An empty first line is not skipped in favour of the next one: "\nsecond line\n" is refused
// although text follows. A file with no bytes counts as having an empty first line.
TEST_F(ArgsPasswordFile, EmptyFirstLineIsAUsageError) {
    for (std::string_view content : {"", "\n", "\r\n", "\nsecond line\n", "\r\nsecond"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(content)));
        const std::string path = write(content);
        const ParseResult result = parse_with(path);
        ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
        const ParseExit& exit = std::get<ParseExit>(result);
        EXPECT_EQ(exit.status, 2);
        EXPECT_EQ(exit.out, "");
        // Compared whole, unlike most messages in these tests, so any change of the wording has to
        // be repeated here.
        EXPECT_EQ(exit.err, "--dav-pass-file <DAV_PASS_FILE>: the first line of '" + path +
                                "' is empty; write the password there\n" + std::string(kHint));
    }
}

// "--dav-pass-file" begins with "--dav-pass", so a scrub that matched by prefix would blank the
// path. The path is no secret; the password stays in the file and never enters argv.
TEST_F(ArgsPasswordFile, ScrubLeavesThePathAlone) {
    const std::string path = write("s3cret\n");
    Argv argv({"--dav-pass-file", path});
    ASSERT_TRUE(std::holds_alternative<Args>(parse_args(argv.argc(), argv.argv())));
    scrub_secret_arguments(argv.argc(), argv.argv());
    EXPECT_EQ(argv.strings(), (std::vector<std::string>{"--dav-pass-file", path}));
}

// A result cut at the size of a read buffer would differ from `line`. 20000 characters stay under
// the length limit that the 70000 in the next test exceeds, and the CR LF checks that the ending
// is still removed after a long line.
TEST_F(ArgsPasswordFile, LongFirstLineIsReadAcrossBuffers) {
    const std::string line(20000, 'p');
    const ParseResult result = parse_with(write(line + "\r\nrest"));
    ASSERT_TRUE(std::holds_alternative<Args>(result));
    EXPECT_EQ(std::get<Args>(result).dav_pass, line);
}

// Three ways to fail: the path does not exist, it names a directory, or its first line is too
// long. The first two reasons are the system's own error texts, so they depend on the C library's
// wording.
TEST_F(ArgsPasswordFile, UnreadableFileIsAUsageErrorNamingPathAndReason) {
    const std::string missing = (dir_.path() / "missing").string();
    const std::pair<std::string, std::string> cases[] = {
        {missing, "No such file or directory"},
        {dir_.path().string(), "Is a directory"},
        {write(std::string(70000, 'p')), "longer than"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const ParseResult result = parse_with(path);
        ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
        const ParseExit& exit = std::get<ParseExit>(result);
        EXPECT_EQ(exit.status, 2);
        EXPECT_EQ(exit.out, "");
        EXPECT_NE(exit.err.find("--dav-pass-file"), std::string::npos) << exit.err;
        EXPECT_NE(exit.err.find("'" + path + "'"), std::string::npos) << exit.err;
        EXPECT_NE(exit.err.find(reason), std::string::npos) << exit.err;
        EXPECT_TRUE(exit.err.ends_with(kHint)) << exit.err;
    }
}

// --- --allow-origin ---

struct OriginText {
    const char* name;
    std::string text;
    std::string normal;  // the stored origin; empty: refused
};
void PrintTo(const OriginText& c, std::ostream* os) {
    *os << c.name;
}

// Serves accepted and refused values alike: an empty `normal` selects the refusal branch of the
// test. A row whose expected origin is left out by mistake is therefore checked as a refusal.
class ArgsAllowOrigin : public testing::TestWithParam<OriginText> {};

TEST_P(ArgsAllowOrigin, AcceptsOnlyASerialisedOrigin) {
    const OriginText& c = GetParam();
    const ParseResult result = parse({"--allow-origin", c.text});
    if (c.normal.empty()) {
        ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
        const ParseExit& exit = std::get<ParseExit>(result);
        EXPECT_EQ(exit.status, 2);
        EXPECT_EQ(exit.out, "");
        // Position 0 means that the message has to begin with this text and quote the value
        // exactly as typed, before any lower-casing. For the empty value it begins with "invalid
        // value ''".
        EXPECT_EQ(exit.err.find("invalid value '" + c.text + "' for '--allow-origin <ORIGIN>': "),
                  0u)
            << exit.err;
        EXPECT_TRUE(exit.err.ends_with(kHint)) << exit.err;
        return;
    }
    ASSERT_TRUE(std::holds_alternative<Args>(result)) << std::get<ParseExit>(result).err;
    const Args& args = std::get<Args>(result);
    ASSERT_EQ(args.allowed_origins.size(), 1u);
    EXPECT_EQ(to_string(args.allowed_origins[0]), c.normal);
}

// "Accepted" is only a prefix for the test names here and has nothing to do with the struct above.
// The rows show that the scheme need not be HTTP, and that port 80 is refused for http alone: with
// https it is an ordinary port and is kept.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ArgsAllowOrigin,
    testing::Values(
        OriginText{"https_name", "https://shell.test", "https://shell.test"},
        OriginText{"http_port", "http://localhost:3000", "http://localhost:3000"},
        OriginText{"ipv4", "http://192.168.1.5:8000", "http://192.168.1.5:8000"},
        OriginText{"ipv6", "http://[::1]:5173", "http://[::1]:5173"},
        OriginText{"ipv6_no_port", "https://[2001:db8::1]", "https://[2001:db8::1]"},
        // As a browser sends it: scheme and host in lower case.
        OriginText{"upper_case", "HTTPS://Shell.Example.COM", "https://shell.example.com"},
        OriginText{"highest_port", "http://a.test:65535", "http://a.test:65535"},
        // Not a default port for this scheme.
        OriginText{"https_on_80", "https://a.test:80", "https://a.test:80"},
        OriginText{"other_scheme", "chrome-extension://abcdef", "chrome-extension://abcdef"},
        OriginText{"punycode", "https://xn--bcher-kva.example", "https://xn--bcher-kva.example"}),
    [](const auto& info) { return std::string(info.param.name); });

// Apart from letter case nothing is repaired: a trailing slash, a port with a leading zero or a
// default port is refused, not stripped. Together with highest_port above, port_zero and
// port_too_big fix the range at 1 to 65535. Brackets are for IPv6 only, and IPv6 needs them.
INSTANTIATE_TEST_SUITE_P(
    Refused, ArgsAllowOrigin,
    testing::Values(OriginText{"null", "null", ""}, OriginText{"star", "*", ""},
                    OriginText{"empty", "", ""}, OriginText{"no_scheme", "shell.test", ""},
                    OriginText{"scheme_relative", "//shell.test", ""},
                    OriginText{"scheme_only", "https://", ""},
                    OriginText{"trailing_slash", "https://shell.test/", ""},
                    OriginText{"path", "https://shell.test/app", ""},
                    OriginText{"query", "https://shell.test?x", ""},
                    OriginText{"fragment", "https://shell.test#x", ""},
                    OriginText{"user", "https://me@shell.test", ""},
                    OriginText{"empty_port", "https://shell.test:", ""},
                    OriginText{"port_zero", "https://shell.test:0", ""},
                    OriginText{"port_leading_zero", "https://shell.test:0443", ""},
                    OriginText{"port_too_big", "https://shell.test:65536", ""},
                    OriginText{"port_letters", "https://shell.test:44a", ""},
                    // A browser never sends these: the port is the scheme's default.
                    OriginText{"https_default_port", "https://shell.test:443", ""},
                    OriginText{"http_default_port", "http://shell.test:80", ""},
                    OriginText{"ipv6_unbracketed", "http://::1", ""},
                    OriginText{"ipv4_in_brackets", "http://[127.0.0.1]", ""},
                    OriginText{"bad_scheme", "1http://a.test", ""},
                    OriginText{"space_in_host", "https://shell .test", ""},
                    OriginText{"wildcard_host", "https://*.shell.test", ""},
                    OriginText{"leading_dot", "https://.shell.test", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgsAllowOriginList, KeepsEveryOccurrenceInOrder) {
    const ParseResult result =
        parse({"--allow-origin", "https://a.test", "--allow-origin=http://b.test:81"});
    ASSERT_TRUE(std::holds_alternative<Args>(result)) << std::get<ParseExit>(result).err;
    const auto& origins = std::get<Args>(result).allowed_origins;
    ASSERT_EQ(origins.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    // The port is text, empty when the origin has none, and not a number.
    EXPECT_EQ(origins[0], (WebOrigin{"https", "a.test", ""}));
    EXPECT_EQ(origins[1], (WebOrigin{"http", "b.test", "81"}));
    EXPECT_TRUE(std::get<Args>(parse({})).allowed_origins.empty());
}

// Both lists leave out the program name, as Argv::strings does. A row has to be a command line
// that parses, since the test checks that before it scrubs.
struct Scrub {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> scrubbed;
};
void PrintTo(const Scrub& c, std::ostream* os) {
    *os << c.name;
}

class ArgsScrub : public testing::TestWithParam<Scrub> {};

// Parsing comes first, on the same memory: after the scrub argv holds only x characters where the
// password was, and parsing it then would yield those as the password.
TEST_P(ArgsScrub, BlanksOnlyThePasswordValue) {
    Argv argv(GetParam().args);
    const ParseResult result = parse_args(argv.argc(), argv.argv());
    ASSERT_TRUE(std::holds_alternative<Args>(result)) << std::get<ParseExit>(result).err;
    const std::optional<std::string> pass = std::get<Args>(result).dav_pass;

    scrub_secret_arguments(argv.argc(), argv.argv());
    EXPECT_EQ(argv.strings(), GetParam().scrubbed);
    // What parse_args returned is a copy, untouched by the scrub.
    EXPECT_EQ(std::get<Args>(result).dav_pass, pass);
}

// The value is overwritten in place, one x for each character, so the length stays: "s3cret"
// becomes six x, "pw" two. Finding it takes the parser's view of which word is a value. In
// among_others the first "--dav-pass" is the directory for -c and stays, and only the word after
// the second one is blanked.
INSTANTIATE_TEST_SUITE_P(
    ArgsForms, ArgsScrub,
    testing::Values(
        Scrub{"separate", {"--dav-pass", "s3cret"}, {"--dav-pass", "xxxxxx"}},
        Scrub{"equals", {"--dav-pass=s3cret"}, {"--dav-pass=xxxxxx"}},
        // CLI11 takes the next word when nothing follows the "=".
        Scrub{"empty_equals_then_word", {"--dav-pass=", "s3cret"}, {"--dav-pass=", "xxxxxx"}},
        Scrub{"among_others",
              {"-c", "--dav-pass", "--dav-user", "u", "--dav-pass", "pw", "--dav-guest"},
              {"-c", "--dav-pass", "--dav-user", "u", "--dav-pass", "xx", "--dav-guest"}},
        Scrub{
            "value_looks_like_option", {"--dav-pass", "--dav-pass"}, {"--dav-pass", "xxxxxxxxxx"}},
        // Here "--dav-pass" is the user name; there is no password to hide.
        Scrub{"name_as_user_value", {"--dav-user", "--dav-pass"}, {"--dav-user", "--dav-pass"}},
        Scrub{"no_password", {"-c", "d", "-a", "::1"}, {"-c", "d", "-a", "::1"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvi::app
