// Range, X-Update-Range and the If-* fields. The input starts with a file
// length, a modification time and the clock's "now", then header lines
// ("Name: value"). A range plan never reaches past the file or adds up to
// more than it; parsed tags and dates survive being written out again; the
// precondition order gives the answers RFC 7232 section 6 fixes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "http/http_date.hpp"
#include "http/message.hpp"
#include "webdav/conditional.hpp"
#include "webdav/range.hpp"

namespace {

using namespace orvi::webdav;

// Works in any build type, unlike assert; the abort is what makes libFuzzer report the input and
// keep it.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Runs the same text through parse_range and plan_ranges and holds the two results against each
// other, so a plan cannot disagree with what the parser accepted.
void check_range(std::string_view value, std::uint64_t length) {
    const auto items = parse_range(value);
    if (items) {
        require(!items->empty(), "empty item list");
        for (const RangeItem& i : *items) {
            // One side may be missing, as in "bytes=5-" or "bytes=-5", but an item with neither
            // selects nothing.
            require(i.first || i.last, "item with neither side");
            if (i.first && i.last) require(*i.first <= *i.last, "item last before first");
        }
    }
    const RangePlan plan = plan_ranges(value, length);
    switch (plan.kind) {
        case RangePlan::Kind::full:
        case RangePlan::Kind::unsatisfiable:
            require(plan.ranges.empty(), "ranges with a whole or 416 answer");
            break;
        case RangePlan::Kind::partial: {
            require(items.has_value(), "partial answer to an invalid Range");
            require(!plan.ranges.empty() && plan.ranges.size() <= kMaxRanges, "range count");
            std::uint64_t total = 0;
            for (const ByteRange& r : plan.ranges) {
                require(r.first <= r.last && r.last < length, "range outside the file");
                // Comparing with what is left avoids computing total + size, which could wrap for
                // lengths near 2^64. The subtraction cannot wrap, since each earlier pass kept
                // total within length. With length 10 and sizes 6 and 5, the second test is 5 <= 4
                // and fails.
                require(r.size() <= length - total, "ranges add up to more than the file");
                total += r.size();
            }
            break;
        }
    }
    // Text that does not parse counts as no Range at all, so it may lead to neither a partial nor
    // an unsatisfiable plan.
    if (!items) require(plan.kind == RangePlan::Kind::full, "invalid Range not ignored");
    if (length == 0) require(plan.kind != RangePlan::Kind::partial, "partial of an empty file");

    if (const auto u = parse_update_range(value)) {
        if (u->kind == UpdateRange::Kind::from_to) require(u->first <= u->last, "update range");
    }
}

// The opaque part goes between the quotes unescaped: a weak tag abc becomes W/"abc". That can only
// be read back because a tag holds no quote itself, which check_tags requires before calling this
// for a list.
std::string written(const EntityTag& t) {
    return (t.weak ? "W/\"" : "\"") + t.opaque + "\"";
}

void check_tags(std::string_view value) {
    if (const auto list = parse_tag_list(value)) {
        // Exactly one of the two must hold: "*" together with tags fails, and so does a list with
        // neither.
        require(list->any != !list->tags.empty(), "a list is '*' or tags");
        std::string again;
        for (const EntityTag& t : list->tags) {
            require(t.opaque.find('"') == std::string::npos, "quote inside a tag");
            if (!again.empty()) again += ", ";
            again += written(t);
        }
        // For "*" nothing was written to again, so there is nothing to parse back. Only the number
        // of tags is compared here; content and weakness are compared for a single tag below.
        if (!list->any) {
            const auto back = parse_tag_list(again);
            require(back && back->tags.size() == list->tags.size(), "tag list round trip");
        }
    }
    if (const auto tag = parse_entity_tag(value)) {
        const auto back = parse_entity_tag(written(*tag));
        require(back && back->weak == tag->weak && back->opaque == tag->opaque, "tag round trip");
    }
}

// Both parses get the same now, so a difference in the round trip cannot come from the clock.
void check_date(std::string_view value, std::time_t now) {
    const auto t = orvi::http::parse_http_date(value, now);
    // Written out again in the preferred form (four-digit years only).
    if (t && *t >= 0 && *t < 253402300800) {
        const auto back = orvi::http::parse_http_date(orvi::http::format_http_date(*t), now);
        require(back && *back == *t, "date round trip");
    }
}

// Evaluates one set of fields twice, against an existing resource and against none (the null
// pointer), and checks rules that must hold whatever the field values are.
void check_conditionals(const orvi::http::Fields& fields, const Validators& v, bool get_or_head) {
    const Conditionals c = conditionals_from(fields);
    const Precondition with = evaluate_preconditions(c, &v, get_or_head);
    const Precondition without = evaluate_preconditions(c, nullptr, get_or_head);
    if (!c.if_match && !c.if_none_match && !c.if_modified_since && !c.if_unmodified_since)
        require(with == Precondition::proceed && without == Precondition::proceed, "no fields");
    // An If-Match can never hold for a missing resource.
    if (c.if_match) require(without == Precondition::failed, "If-Match on nothing");
    // 304 only ever answers GET and HEAD.
    if (!get_or_head)
        require(with != Precondition::not_modified && without != Precondition::not_modified,
                "304 for a method that changes state");
    // A tag list that names the current tag strongly always satisfies If-Match.
    if (c.if_match && !c.if_none_match && !v.etag.empty() &&
        v.etag.find('"') == std::string::npos) {
        // Works on a copy with the current tag appended: If-Match "x" becomes "x", "abc" when the
        // tag is abc. If-None-Match is excluded above because it could fail the request by itself;
        // If-Unmodified-Since need not be, as it is ignored beside If-Match.
        Conditionals own = c;
        own.if_match = *c.if_match + ", \"" + v.etag + "\"";
        // The original value has to be a valid list of tags, since appending to "*" or to
        // malformed text would not give a valid list.
        if (const auto list = parse_tag_list(*c.if_match); list && !list->any)
            require(evaluate_preconditions(own, &v, get_or_head) != Precondition::failed,
                    "If-Match with the current tag failed");
    }

    // If-Range needs a strong comparison, so a weak tag must not hold even when its text equals
    // the current one. Other values are evaluated without an expected result.
    for (std::string_view value : fields.find_all("if-range")) {
        const bool holds = if_range_holds(value, v);
        if (const auto tag = parse_entity_tag(value); tag && tag->weak)
            require(!holds, "weak tag in If-Range held");
    }
}

}  // namespace

// The order of the Consume calls is the input format; changing it gives existing corpus files
// another meaning. FuzzedDataProvider takes the numbers and flags from the end of the data, so the
// header lines are the front of the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    // Small lengths are the interesting ones most of the time.
    const std::uint64_t length = in.ConsumeBool()
                                     ? in.ConsumeIntegralInRange<std::uint64_t>(0, 4096)
                                     : in.ConsumeIntegral<std::uint64_t>();
    Validators v;
    // A signed 32-bit value also covers times before 1970.
    v.last_modified = in.ConsumeIntegral<std::int32_t>();
    v.etag = in.ConsumeBool() ? "abc" : "";
    const std::time_t now = in.ConsumeIntegralInRange<std::int64_t>(0, 32503680000);  // to 3000
    const bool get_or_head = in.ConsumeBool();

    orvi::http::Fields fields;
    const std::string rest = in.ConsumeRemainingBytesAsString();
    // Views into rest, which therefore has to outlive the loop.
    std::string_view lines = rest;
    while (!lines.empty()) {
        const auto nl = lines.find('\n');
        const std::string_view line = lines.substr(0, nl);
        // The last line may lack a newline; without this case npos + 1 would wrap to 0 and the
        // loop would never end.
        lines = nl == std::string_view::npos ? std::string_view{} : lines.substr(nl + 1);

        // The whole line goes to the parsers as well, so inputs need no field name to reach them.
        check_range(line, length);
        check_tags(line);
        check_date(line, now);
        // Splits at the first colon, so the colons in a date's time stay in the value. Lines
        // without a colon add no field.
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            if (value.starts_with(' ')) value.remove_prefix(1);
            fields.add(std::string(line.substr(0, colon)), std::string(value));
            check_range(value, length);
        }
    }
    // Has to follow the loop, because the precondition rules depend on which fields occur
    // together.
    check_conditionals(fields, v, get_or_head);
    return 0;
}
