/*
 * Checks parsing, comparing, hashing and printing of IP addresses. Accepted and rejected literals
 * are tables run through two parameterised fixtures, with expected values built from numbers by
 * the v4 and v6 helpers rather than by the parser. The last tests cover the value itself: the
 * family takes part in equality, and printing gives one conventional form for different spellings.
 */
#include "http/ip_address.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <unordered_set>

namespace orvi::http {
namespace {

using Bytes = std::array<std::uint8_t, 16>;

struct Accepted {
    const char* name;
    std::string_view text;
    // Built without parsing, so a parser mistake cannot appear on both sides of the comparison.
    IpAddress expected;
};
void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

// Lets the tables write an address as four plain numbers.
IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return IpAddress::v4({a, b, c, d});
}

// Bytes from eight 16-bit groups.
IpAddress v6(std::array<std::uint16_t, 8> groups) {
    Bytes b{};
    for (std::size_t i = 0; i < 8; ++i) {
        // The high byte goes first, in network order: group 0x2001 becomes the bytes 0x20, 0x01.
        b[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        b[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xff);
    }
    return IpAddress::v6(b);
}

class ParseIpLiteralAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ParseIpLiteralAccepts, WithTheRightFamilyAndBytes) {
    const auto parsed = parse_ip_literal(GetParam().text);
    // Stops here on a refused literal, since the lines below dereference the result.
    ASSERT_TRUE(parsed.has_value()) << GetParam().text;
    // Compared separately from the bytes, because a v4 and a v6 address can hold the same sixteen
    // bytes.
    EXPECT_EQ(parsed->family, GetParam().expected.family);
    EXPECT_EQ(parsed->bytes, GetParam().expected.bytes) << to_string(*parsed);
}

// A field that is just "0" is fine, and so is a zero inside or at the end of a number; only
// leading zeros are refused, in the IpBadV4 suite.
INSTANTIATE_TEST_SUITE_P(IpV4, ParseIpLiteralAccepts,
                         testing::Values(Accepted{"loopback", "127.0.0.1", v4(127, 0, 0, 1)},
                                         Accepted{"zeros", "0.0.0.0", v4(0, 0, 0, 0)},
                                         Accepted{"max", "255.255.255.255", v4(255, 255, 255, 255)},
                                         Accepted{"mixed_widths", "1.22.133.0", v4(1, 22, 133, 0)},
                                         Accepted{"zero_field_alone", "10.0.0.10",
                                                  v4(10, 0, 0, 10)}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    IpV6, ParseIpLiteralAccepts,
    testing::Values(
        Accepted{"unspecified", "::", v6({})},
        Accepted{"loopback", "::1", v6({0, 0, 0, 0, 0, 0, 0, 1})},
        Accepted{"full", "1:2:3:4:5:6:7:8", v6({1, 2, 3, 4, 5, 6, 7, 8})},
        Accepted{"trailing_gap", "fe80::", v6({0xfe80, 0, 0, 0, 0, 0, 0, 0})},
        Accepted{"middle_gap", "2001:db8::ff00:42:8329",
                 v6({0x2001, 0xdb8, 0, 0, 0, 0xff00, 0x42, 0x8329})},
        // "::" may stand for a single zero group (RFC 4291; RFC 5952 only
        // discourages writing it that way).
        Accepted{"gap_of_one_group", "1::2:3:4:5:6:7", v6({1, 0, 2, 3, 4, 5, 6, 7})},
        Accepted{"gap_of_one_at_end", "1:2:3:4:5:6:7::", v6({1, 2, 3, 4, 5, 6, 7, 0})},
        Accepted{"gap_of_one_at_start", "::2:3:4:5:6:7:8", v6({0, 2, 3, 4, 5, 6, 7, 8})},
        Accepted{"leading_zeros_in_groups", "0001:02::0003", v6({1, 2, 0, 0, 0, 0, 0, 3})},
        Accepted{"upper_case_hex", "FE80::ABCD:Ef01", v6({0xfe80, 0, 0, 0, 0, 0, 0xabcd, 0xef01})},
        Accepted{"v4_mapped", "::ffff:1.2.3.4", v6({0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304})},
        Accepted{"v4_compatible", "::1.2.3.4", v6({0, 0, 0, 0, 0, 0, 0x0102, 0x0304})},
        Accepted{"v4_tail_without_gap", "1:2:3:4:5:6:1.2.3.4",
                 v6({1, 2, 3, 4, 5, 6, 0x0102, 0x0304})},
        Accepted{"v4_tail_after_gap_of_one", "1:2:3:4:5::1.2.3.4",
                 v6({1, 2, 3, 4, 5, 0, 0x0102, 0x0304})}),
    [](const auto& info) { return std::string(info.param.name); });

struct Rejected {
    const char* name;
    std::string_view text;
};
void PrintTo(const Rejected& c, std::ostream* os) {
    *os << c.name;
}

class ParseIpLiteralRejects : public testing::TestWithParam<Rejected> {};

// The whole text must be an address; a valid beginning is not enough.
TEST_P(ParseIpLiteralRejects, TheWholeString) {
    const auto parsed = parse_ip_literal(GetParam().text);
    // The message is evaluated only when the expectation fails, which is exactly when parsed holds
    // a value to print.
    EXPECT_FALSE(parsed.has_value()) << GetParam().text << " -> " << to_string(*parsed);
}

// The parser neither trims spaces nor strips brackets, ports, prefix lengths or zone names, so a
// caller has to do that first. The nul_inside row gives length 8 explicitly to take in the NUL
// after the seven characters; a view made from the literal alone would end before it.
INSTANTIATE_TEST_SUITE_P(
    IpNotAnAddress, ParseIpLiteralRejects,
    testing::Values(Rejected{"empty", ""}, Rejected{"host_name", "localhost"},
                    Rejected{"space_before", " 1.2.3.4"}, Rejected{"space_after", "1.2.3.4 "},
                    Rejected{"prefix_length", "127.0.0.1/32"},
                    Rejected{"v6_prefix_length", "::1/128"}, Rejected{"brackets", "[::1]"},
                    Rejected{"zone_id", "fe80::1%eth0"}, Rejected{"v4_port", "127.0.0.1:80"},
                    Rejected{"v6_port", "[::1]:80"}, Rejected{"nul_inside", {"1.2.3.4\0", 8}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    IpBadV4, ParseIpLiteralRejects,
    testing::Values(Rejected{"three_fields", "1.2.3"}, Rejected{"five_fields", "1.2.3.4.5"},
                    Rejected{"leading_zero", "01.2.3.4"},
                    Rejected{"leading_zero_last", "1.2.3.010"}, Rejected{"double_zero", "1.2.00.4"},
                    Rejected{"over_255", "256.0.0.1"}, Rejected{"four_digits", "1.2.3.0255"},
                    Rejected{"empty_field", "1..3.4"}, Rejected{"trailing_dot", "1.2.3.4."},
                    Rejected{"leading_dot", ".1.2.3.4"}, Rejected{"sign", "+1.2.3.4"},
                    Rejected{"hex_field", "0x1.2.3.4"}, Rejected{"single_number", "16909060"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    IpBadV6, ParseIpLiteralRejects,
    testing::Values(Rejected{"nine_groups", "1:2:3:4:5:6:7:8:9"},
                    Rejected{"seven_groups", "1:2:3:4:5:6:7"},
                    Rejected{"gap_with_eight_groups", "1:2:3:4:5:6:7:8::"},
                    Rejected{"gap_inside_eight_groups", "1:2:3:4::5:6:7:8"},
                    Rejected{"two_gaps", "1::2::3"}, Rejected{"triple_colon", ":::"},
                    Rejected{"triple_colon_inside", "1:::2"},
                    Rejected{"five_hex_digits", "12345::"}, Rejected{"not_hex", "g::1"},
                    Rejected{"single_colon", ":"}, Rejected{"leading_colon", ":1:2:3:4:5:6:7:8"},
                    Rejected{"trailing_colon", "1:2:3:4:5:6:7:8:"},
                    Rejected{"leading_colon_before_group", ":1::2"},
                    Rejected{"trailing_colon_after_group", "1::2:"},
                    Rejected{"v4_tail_leading_zero", "::ffff:01.2.3.4"},
                    Rejected{"v4_tail_three_fields", "::ffff:1.2.3"},
                    Rejected{"v4_tail_too_long", "1:2:3:4:5:6:7:1.2.3.4"},
                    Rejected{"v4_tail_with_gap_too_long", "1:2:3:4:5:6::1.2.3.4"},
                    Rejected{"v4_not_last", "1.2.3.4::"}, Rejected{"v4_in_middle", "::1.2.3.4:1"},
                    Rejected{"v4_before_gap", "1:2:1.2.3.4::"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IpAddress, FamilyIsPartOfTheValue) {
    // Same sixteen bytes, different families.
    const IpAddress four = IpAddress::v4({1, 2, 3, 4});
    // The remaining twelve bytes are zero-initialised, matching the v4 layout of four address
    // bytes followed by zeros.
    const IpAddress six = IpAddress::v6(Bytes{1, 2, 3, 4});
    EXPECT_EQ(four.family, IpAddress::Family::v4);
    EXPECT_EQ(six.family, IpAddress::Family::v6);
    EXPECT_EQ(four.bytes, six.bytes);
    EXPECT_NE(four, six);

    // These are dereferenced unchecked; the same three forms are covered by the accepting suites
    // above.
    const IpAddress plain = *parse_ip_literal("1.2.3.4");
    const IpAddress mapped = *parse_ip_literal("::ffff:1.2.3.4");
    const IpAddress compatible = *parse_ip_literal("::1.2.3.4");
    // Mapped and compatible forms are not folded into plain v4, so code that wants them treated
    // alike has to convert them itself.
    EXPECT_NE(plain, mapped);
    EXPECT_NE(plain, compatible);
    // A v4 address whose (unused) tail bytes were left non-zero would compare
    // unequal to a parsed one; the factory must clear them.
    EXPECT_EQ(plain, IpAddress::v4({1, 2, 3, 4}));

    // Five entries but three values: plain appears twice, and the upper-case spelling parses to
    // the same value as mapped.
    const std::unordered_set<IpAddress, IpAddressHash> set{plain, mapped, compatible, plain,
                                                           *parse_ip_literal("::FFFF:1.2.3.4")};
    EXPECT_EQ(set.size(), 3u);
    // Equal addresses must hash equally, or unordered containers would miss them.
    EXPECT_EQ(IpAddressHash{}(plain), IpAddressHash{}(IpAddress::v4({1, 2, 3, 4})));
}

TEST(IpAddress, ToStringUsesTheConventionalForm) {
    // Output is lower case with one zero run shortened. In the third row two runs are equally long
    // and the first is chosen, giving "2001:db8::1:0:0:1". A mapped address keeps its dotted tail.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"2001:DB8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"::ffff:1.2.3.4", "::ffff:1.2.3.4"},
        {"::", "::"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(to_string(*parse_ip_literal(text)), expected);
}

}  // namespace
}  // namespace orvi::http
