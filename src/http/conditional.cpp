/*
 * Reads the conditional fields of a request and decides whether it goes ahead, is answered as not
 * modified, or fails. The field values are first gathered as raw strings and parsed only when a
 * condition is evaluated, so a field that is present but malformed stays distinct from an absent
 * one. The tag readers take a view by reference and cut what they read from its front, which lets
 * the list parser call them in turn until nothing is left. Nothing here keeps state between calls.
 */
#include "http/conditional.hpp"

#include "http/entity_tag.hpp"
#include "http/http_date.hpp"

namespace orvi::http {

namespace {

constexpr bool is_ows(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && is_ows(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ows(s.back())) s.remove_suffix(1);
    return s;
}

// etagc = %x21 / %x23-7E / obs-text
constexpr bool is_etagc(unsigned char c) noexcept {
    // The parameter is unsigned so that bytes from 0x80 up pass the second test; as negative chars
    // they would fail it.
    return c == 0x21 || (c >= 0x23 && c != 0x7f);
}

// Reads one entity tag from the front of s.
std::optional<EntityTag> take_entity_tag(std::string_view& s) {
    EntityTag tag;
    if (s.starts_with("W/")) {  // case-sensitive: RFC 7232 2.3
        tag.weak = true;
        s.remove_prefix(2);
    }
    if (s.empty() || s.front() != '"') return std::nullopt;
    // Starts past the opening quote. For "ab", with its quotes and a comma after it, end stops at
    // 3: the opaque part is the 2 characters from 1, and 4 are removed, leaving the comma. An
    // empty pair of quotes gives an empty opaque part.
    std::size_t end = 1;
    while (end < s.size() && s[end] != '"') {
        if (!is_etagc(static_cast<unsigned char>(s[end]))) return std::nullopt;
        ++end;
    }
    if (end == s.size()) return std::nullopt;
    tag.opaque.assign(s.substr(1, end - 1));
    s.remove_prefix(end + 1);
    return tag;
}

// A tag written without its quotes, as the getetag property carries it and
// some clients copy it into If-Match: the run of tag characters up to a
// comma or white space.
std::optional<EntityTag> take_bare_tag(std::string_view& s) {
    std::size_t end = 0;
    while (end < s.size() && s[end] != ',' && !is_ows(s[end])) {
        if (!is_etagc(static_cast<unsigned char>(s[end]))) return std::nullopt;
        ++end;
    }
    // "*" stands alone or not at all (If-Match = "*" / #entity-tag).
    if (end == 0 || s.substr(0, end) == "*") return std::nullopt;
    EntityTag tag{false, std::string(s.substr(0, end))};
    s.remove_prefix(end);
    return tag;
}

std::optional<std::string> joined(const Fields& fields, std::string_view name) {
    auto all = fields.find_all(name);
    // An absent field gives nullopt, while one sent empty gives an empty string, which
    // parse_tag_list later refuses.
    if (all.empty()) return std::nullopt;
    std::string out(all.front());
    for (std::size_t i = 1; i < all.size(); ++i) out.append(", ").append(all[i]);
    return out;
}

std::optional<std::string> first(const Fields& fields, std::string_view name) {
    if (auto* v = fields.find(name)) return *v;
    return std::nullopt;
}

// Whether the current tag is in the list, by the given comparison.
template <typename Match>
bool list_matches(const TagList& list, const Validators& current, Match match) {
    if (list.any) return true;
    // The current tag is built strong, so under strong_match only a weak mark on the listed tag
    // can spoil equal opaque parts.
    const EntityTag mine{false, current.etag};
    for (const auto& t : list.tags)
        if (match(t, mine)) return true;
    return false;
}

}  // namespace

std::optional<TagList> parse_tag_list(std::string_view value) {
    value = trim(value);
    TagList out;
    if (value == "*") {
        out.any = true;
        return out;
    }
    // 1#entity-tag; RFC 7230 7: empty list elements are accepted.
    while (!value.empty()) {
        if (value.front() == ',' || is_ows(value.front())) {
            value.remove_prefix(1);
            continue;
        }
        // A member starting with W/ is held to the quoted form: W/abc without quotes makes the
        // whole list malformed.
        const bool quoted = value.front() == '"' || value.starts_with("W/");
        auto tag = quoted ? take_entity_tag(value) : take_bare_tag(value);
        if (!tag) return std::nullopt;
        out.tags.push_back(std::move(*tag));
        value = trim(value);
        // Two tags separated by white space alone are refused; a comma left here is skipped by the
        // next round.
        if (!value.empty() && value.front() != ',') return std::nullopt;
    }
    if (out.tags.empty()) return std::nullopt;
    return out;
}

std::optional<EntityTag> parse_entity_tag(std::string_view value) {
    value = trim(value);
    auto tag = take_entity_tag(value);
    // take_entity_tag has cut the tag off value, so anything remaining is trailing text.
    if (!tag || !value.empty()) return std::nullopt;
    return tag;
}

bool strong_match(const EntityTag& a, const EntityTag& b) noexcept {
    return !a.weak && !b.weak && a.opaque == b.opaque;
}

bool weak_match(const EntityTag& a, const EntityTag& b) noexcept {
    return a.opaque == b.opaque;
}

Conditionals conditionals_from(const Fields& fields) {
    return {joined(fields, "if-match"), joined(fields, "if-none-match"),
            first(fields, "if-modified-since"), first(fields, "if-unmodified-since")};
}

Precondition evaluate_preconditions(const Conditionals& c, const Validators* current,
                                    bool get_or_head) {
    // If-Match, when present, hides If-Unmodified-Since even if it passes; below, If-None-Match
    // hides If-Modified-Since likewise. With no current representation If-Match fails, "*"
    // included.
    if (c.if_match) {
        // A malformed list matches nothing: the request was conditional, and
        // its condition cannot be shown to hold.
        auto list = parse_tag_list(*c.if_match);
        if (!current || !list || !list_matches(*list, *current, strong_match))
            return Precondition::failed;
    } else if (c.if_unmodified_since && current) {
        // RFC 7232 3.4: an invalid date is ignored.
        if (auto date = parse_http_date(*c.if_unmodified_since);
            date && current->last_modified > *date)
            return Precondition::failed;
    }
    if (c.if_none_match) {
        // Unlike If-Match, a list that cannot be parsed counts here as no match, and the request
        // goes on.
        auto list = parse_tag_list(*c.if_none_match);
        if (current && list && list_matches(*list, *current, weak_match))
            return get_or_head ? Precondition::not_modified : Precondition::failed;
    } else if (c.if_modified_since && get_or_head && current) {
        // Equal times count as unchanged: with both at 100 this gives not_modified, while the
        // If-Unmodified-Since test above lets the request pass.
        if (auto date = parse_http_date(*c.if_modified_since);
            date && current->last_modified <= *date)
            return Precondition::not_modified;
    }
    return Precondition::proceed;
}

bool change_permitted(const Conditionals& c, const struct stat* current) {
    if (!c.any()) return true;
    // With nothing there, only If-Match can fail the change.
    if (!current) return evaluate_preconditions(c, nullptr, false) == Precondition::proceed;
    const Validators validators{entity_tag(*current), current->st_mtime};
    return evaluate_preconditions(c, &validators, false) == Precondition::proceed;
}

bool only_if_absent(const Conditionals& c) {
    if (!c.if_none_match) return false;
    const std::optional<TagList> list = parse_tag_list(*c.if_none_match);
    // The parser sets any only when "*" is the whole value, so two such fields, joined as "*, *",
    // give false.
    return list && list->any;
}

bool if_range_holds(std::string_view value, const Validators& current) {
    value = trim(value);
    // A date such as "Wed, ..." also begins with W, hence the test for the slash too.
    if (value.starts_with('"') || value.starts_with("W/")) {
        auto tag = parse_entity_tag(value);
        return tag && strong_match(*tag, EntityTag{false, current.etag});
    }
    auto date = parse_http_date(value);
    return date && *date == current.last_modified;
}

}  // namespace orvi::http
