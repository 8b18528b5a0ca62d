/*
 * Checks how the Transfer-Encoding fields of a request, the presence of a Content-Length and the
 * HTTP version together settle how its body is framed. One table drives the single test: each row
 * goes through judge_request_framing, and both the kind and the presence of a reason are compared.
 * A lone chunked is accepted, a broken or contradictory request is faulty, and a well-formed list
 * that ends in chunked but names another coding before it is unsupported.
 */
#include "http/transfer_coding.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace orvi::http {
namespace {

using Kind = RequestFraming::Kind;

TEST(TransferCoding, RequestFramingByFieldValues) {
    struct Case {
        const char* name;
        // No field at all differs from a field with nothing in it: {} gives no_coding, {""} gives
        // faulty. Several fields count as one list in their order, so {"gzip", "chunked"} is
        // judged like "gzip, chunked".
        std::vector<std::string_view> values;  // one per Transfer-Encoding field
        Kind kind;
        // A length alone leaves the kind at no_coding, but beside chunked it makes the request
        // faulty, as the body would then have two framings.
        bool content_length = false;
        // Major and minor digits as one number: 11 is HTTP/1.1 and 10 is HTTP/1.0, where even a
        // lone chunked is faulty.
        unsigned version = 11;
    };
    // The views point into string literals, so they stay valid for the whole test. The "nul" row
    // gives its length, 8, by hand: a view made from the bare literal would end before the NUL and
    // test plain "chunked" instead.
    const std::vector<Case> cases = {
        {"no_field", {}, Kind::no_coding},
        {"no_field_with_length", {}, Kind::no_coding, true},
        {"no_field_http_1_0", {}, Kind::no_coding, false, 10},

        {"chunked", {"chunked"}, Kind::chunked},
        {"case_is_ignored", {"ChUnKeD"}, Kind::chunked},
        {"empty_elements_are_skipped", {", ,chunked , "}, Kind::chunked},
        {"tabs_are_white_space", {"\tchunked\t"}, Kind::chunked},
        {"empty_field_then_chunked", {"", "chunked"}, Kind::chunked},

        {"empty", {""}, Kind::faulty},
        {"only_commas", {" , ,"}, Kind::faulty},
        {"gzip", {"gzip"}, Kind::faulty},
        {"identity", {"identity"}, Kind::faulty},
        {"xchunked", {"xchunked"}, Kind::faulty},
        {"chunked_prefix", {"chunkedx"}, Kind::faulty},
        {"chunked_then_gzip", {"chunked, gzip"}, Kind::faulty},
        {"two_fields_chunked_then_gzip", {"chunked", "gzip"}, Kind::faulty},
        {"chunked_twice", {"chunked, chunked"}, Kind::faulty},
        {"chunked_twice_over_two_fields", {"chunked", "chunked"}, Kind::faulty},
        {"chunked_twice_around_gzip", {"chunked, gzip, chunked"}, Kind::faulty},
        {"chunked_with_a_parameter", {"chunked;x=1"}, Kind::faulty},
        {"chunked_with_a_quoted_parameter", {"chunked ; x = \"1\""}, Kind::faulty},
        {"with_length", {"chunked"}, Kind::faulty, true},
        {"gzip_with_length", {"gzip"}, Kind::faulty, true},
        {"http_1_0", {"chunked"}, Kind::faulty, false, 10},
        {"http_1_0_with_length", {"chunked"}, Kind::faulty, true, 10},

        {"gzip_then_chunked", {"gzip, chunked"}, Kind::unsupported},
        {"identity_then_chunked", {"identity, chunked"}, Kind::unsupported},
        {"two_fields_gzip_then_chunked", {"gzip", "chunked"}, Kind::unsupported},
        {"parameters_on_another_coding", {"gzip;level=9;q=\"x\", chunked"}, Kind::unsupported},
        // The comma and the "chunked" in quotes belong to the parameter.
        {"quoted_comma", {"gzip;x=\"a, chunked\", chunked"}, Kind::unsupported},
        {"quoted_pair", {"gzip;x=\"a\\\"b\", chunked"}, Kind::unsupported},
        {"unknown_coding_last_is_still_faulty", {"chunked, br"}, Kind::faulty},
        {"quoted_comma_without_a_chunked_end", {"gzip;x=\"a, chunked\""}, Kind::faulty},

        {"not_a_token", {"chunked/1"}, Kind::faulty},
        {"space_inside_a_name", {"gzip chunked"}, Kind::faulty},
        {"parameter_without_value", {"gzip;x, chunked"}, Kind::faulty},
        {"parameter_without_name", {"gzip;=1, chunked"}, Kind::faulty},
        {"empty_parameter_value", {"gzip;x=, chunked"}, Kind::faulty},
        {"unclosed_quote", {"gzip;x=\"a, chunked"}, Kind::faulty},
        {"control_in_quotes", {"gzip;x=\"a\x01\", chunked"}, Kind::faulty},
        {"line_break", {"gzip,\r\n chunked"}, Kind::faulty},
        {"nul", {std::string_view("chunked\0", 8)}, Kind::faulty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestFraming f = judge_request_framing(c.values, c.content_length, c.version);
        // Checked with EXPECT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(f.kind, c.kind);
        // A refusal always says why.
        EXPECT_EQ(f.reason.empty(), c.kind == Kind::no_coding || c.kind == Kind::chunked);
    }
}

}  // namespace
}  // namespace orvi::http
