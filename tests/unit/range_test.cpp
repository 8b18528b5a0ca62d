#include "webdav/range.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace orvi::webdav {
namespace {

using Kind = RangePlan::Kind;

// "full", "416" or the ranges as "a-b,c-d".
std::string describe(const RangePlan& p) {
    if (p.kind == Kind::full) return "full";
    if (p.kind == Kind::unsatisfiable) return "416";
    std::ostringstream out;
    for (std::size_t i = 0; i < p.ranges.size(); ++i)
        out << (i ? "," : "") << p.ranges[i].first << "-" << p.ranges[i].last;
    return out.str();
}

// "0-0,1-1,...": n distinct one-byte ranges.
std::string one_byte_ranges(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out.append(i ? "," : "").append(std::to_string(i) + "-" + std::to_string(i));
    return out;
}

struct Case {
    const char* name;
    std::string value;
    std::uint64_t length;
    std::string plan;
};

class PlanRanges : public testing::TestWithParam<Case> {};

TEST_P(PlanRanges, AgainstLength) {
    const Case& c = GetParam();
    EXPECT_EQ(describe(plan_ranges(c.value, c.length)), c.plan) << c.value << " / " << c.length;
}

std::string name_of(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(
    Satisfiable, PlanRanges,
    testing::Values(Case{"closed", "bytes=0-4", 10, "0-4"},
                    Case{"single_byte", "bytes=3-3", 10, "3-3"},
                    Case{"last_clamped", "bytes=5-100", 10, "5-9"},
                    Case{"open", "bytes=7-", 10, "7-9"}, Case{"suffix", "bytes=-3", 10, "7-9"},
                    Case{"suffix_longer_than_file", "bytes=-50", 10, "0-9"},
                    Case{"several_in_order_asked", "bytes=6-7,0-1", 10, "6-7,0-1"},
                    // Overlaps are kept as requested, not merged.
                    Case{"overlapping", "bytes=0-3,2-5", 10, "0-3,2-5"},
                    Case{"list_whitespace_and_empty_elements", "bytes= 0-1 , ,2-3,", 10, "0-1,2-3"},
                    Case{"unit_case_insensitive", "Bytes=0-0", 10, "0-0"},
                    // Unsatisfiable members are dropped while another one remains.
                    Case{"one_member_beyond_end", "bytes=0-1,50-60", 10, "0-1"},
                    Case{"suffix_zero_beside_another", "bytes=-0,2-3", 10, "2-3"},
                    // Numbers past 64 bits keep their meaning instead of wrapping.
                    Case{"huge_last", "bytes=2-99999999999999999999999", 10, "2-9"},
                    Case{"huge_suffix", "bytes=-99999999999999999999999", 10, "0-9"},
                    Case{"max_ranges_accepted", "bytes=" + one_byte_ranges(kMaxRanges), 100,
                         one_byte_ranges(kMaxRanges)}),
    name_of);

INSTANTIATE_TEST_SUITE_P(Unsatisfiable, PlanRanges,
                         testing::Values(Case{"starts_at_end", "bytes=10-", 10, "416"},
                                         Case{"starts_beyond_end", "bytes=20-30", 10, "416"},
                                         Case{"suffix_zero", "bytes=-0", 10, "416"},
                                         Case{"all_beyond", "bytes=10-11,12-", 10, "416"},
                                         Case{"huge_first", "bytes=99999999999999999999999-", 10,
                                              "416"},
                                         Case{"empty_file", "bytes=0-0", 0, "416"},
                                         Case{"empty_file_suffix", "bytes=-1", 0, "416"}),
                         name_of);

// RFC 7233 3.1: an invalid Range is ignored, so the whole file goes out.
INSTANTIATE_TEST_SUITE_P(
    Ignored, PlanRanges,
    testing::Values(
        Case{"other_unit", "items=0-1", 10, "full"}, Case{"no_unit", "0-1", 10, "full"},
        Case{"no_equals", "bytes 0-1", 10, "full"}, Case{"no_dash", "bytes=5", 10, "full"},
        Case{"bare_dash", "bytes=-", 10, "full"}, Case{"empty_set", "bytes=", 10, "full"},
        Case{"only_commas", "bytes=,,", 10, "full"},
        Case{"last_before_first", "bytes=5-4", 10, "full"},
        Case{"one_bad_member_spoils_all", "bytes=0-1,x-2", 10, "full"},
        Case{"negative", "bytes=--1", 10, "full"}, Case{"sign", "bytes=+1-2", 10, "full"},
        Case{"inner_space", "bytes=1 -2", 10, "full"},
        // A hostile list must not multiply the body: neither by its length
        // nor by overlaps that add up to more than the file.
        Case{"too_many_ranges", "bytes=" + one_byte_ranges(kMaxRanges + 1), 100, "full"},
        Case{"overlaps_exceed_the_file", "bytes=0-5,3-8", 10, "full"},
        Case{"whole_file_repeated", "bytes=0-,0-,-10", 10, "full"},
        // Two whole-file ranges of a file just over 2^63 bytes add up past
        // 2^64; the total must still be seen to exceed the file.
        Case{"total_would_wrap", "bytes=0-,0-", (std::uint64_t(1) << 63) + 1, "full"}),
    name_of);

TEST(ParseRange, KeepsTheWrittenForm) {
    auto items = parse_range("bytes=1-2,3-,-4");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[0].first, 1u);
    EXPECT_EQ((*items)[0].last, 2u);
    EXPECT_EQ((*items)[1].first, 3u);
    EXPECT_FALSE((*items)[1].last);
    EXPECT_FALSE((*items)[2].first);
    EXPECT_EQ((*items)[2].last, 4u);
}

}  // namespace
}  // namespace orvi::webdav
