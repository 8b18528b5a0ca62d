/*
 * Turns the value of an If header into lists of conditions and judges them against what the caller
 * knows of each resource. parse_if_header drives a Reader over the text in one forward pass and
 * gives nothing at the first departure from the grammar, so a partly read header is not evaluated.
 * The other entry points work on its result: if_header_resources tells which paths need a status,
 * if_header_holds evaluates the lists, and submitted_tokens collects tokens whether or not their
 * list held. File system and locks are reached only through the callbacks of IfContext.
 */
#include "webdav/if_header.hpp"

#include <algorithm>

#include "webdav/path.hpp"

namespace orvi::webdav {

namespace {

// The most lists and conditions read from one header.
constexpr std::size_t kMaxConditions = 256;

// A cursor over text it does not own, so the header value must outlive it. A failed take() or
// take_word() moves past blanks at most, which lets the parser try one alternative after another.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    void skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool at_end() {
        skip_space();
        return pos_ == text_.size();
    }
    char peek() { return at_end() ? '\0' : text_[pos_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    // No separator is needed after the word, so a "Not" directly followed by "<" or "[" is read as
    // well.
    bool take_word(std::string_view word) {
        skip_space();
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    // Up to (not including) `end`, which is consumed; nothing when missing.
    std::optional<std::string> until(char end) {
        // Starts right at pos_ without skipping blanks, so those inside the brackets stay part of
        // the token or URI.
        const auto stop = text_.find(end, pos_);
        if (stop == std::string_view::npos) return std::nullopt;
        std::string out(text_.substr(pos_, stop - pos_));
        pos_ = stop + 1;
        return out;
    }
    // An entity tag up to its "]": W/ and a quoted string whose quotes may
    // enclose a "]".
    std::optional<std::string> entity_tag() {
        skip_space();
        const std::size_t start = pos_;
        if (text_.substr(pos_, 2) == "W/") pos_ += 2;
        if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
        const auto close = text_.find('"', pos_ + 1);
        if (close == std::string_view::npos) return std::nullopt;
        pos_ = close + 1;
        std::string tag(text_.substr(start, pos_ - start));
        if (!take(']')) return std::nullopt;
        return tag;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// A tag that yields no path and a path the parser refuses both give "", which if_header_holds
// treats as an unmapped resource, not as a malformed header.
std::string resource_of_tag(std::string_view tag) {
    const std::optional<std::string_view> path = uri_path(tag);
    if (!path) return {};
    PathResult parsed = parse_request_path(*path);
    if (const auto* p = std::get_if<ResourcePath>(&parsed)) return p->path;
    return {};
}

// "W/" dropped: the weak comparison of RFC 7232 2.3.2.
std::string_view opaque(std::string_view tag) {
    return tag.starts_with("W/") ? tag.substr(2) : tag;
}

bool condition_matches(const IfCondition& c, const std::string& path, const IfResourceState& state,
                       const IfContext& context) {
    // A token matches anywhere in its lock's scope, an unmapped name inside
    // a locked collection too (where a PUT creates a member).
    if (c.state_token) return context.token_matches(c.value, path);
    // W/"5" matches "5". A resource without a tag matches nothing, so the same condition under Not
    // is true for it.
    return state.exists && !state.etag.empty() && opaque(c.value) == opaque(state.etag);
}

}  // namespace

std::optional<std::vector<IfList>> parse_if_header(std::string_view value) {
    Reader in(value);
    std::vector<IfList> lists;
    // Stays in force until the next tag: after a tag for /a, two lists and a tag for /b, both
    // lists belong to /a and the next one to /b.
    std::optional<std::string> tag;
    std::size_t conditions = 0;
    while (!in.at_end()) {
        if (in.take('<')) {
            std::optional<std::string> uri = in.until('>');
            if (!uri) return std::nullopt;
            tag = resource_of_tag(*uri);
            if (in.peek() != '(') return std::nullopt;  // a tag needs a list
            continue;
        }
        if (!in.take('(')) return std::nullopt;
        IfList list;
        list.resource = tag;
        while (!in.take(')')) {
            // Counted over the whole header, so the 257th condition is refused whichever list
            // holds it. The end test stops a list whose ")" never comes.
            if (in.at_end() || ++conditions > kMaxConditions) return std::nullopt;
            IfCondition c;
            c.negated = in.take_word("Not");
            if (in.take('<')) {
                std::optional<std::string> token = in.until('>');
                if (!token) return std::nullopt;
                c.state_token = true;
                c.value = std::move(*token);
            } else if (in.take('[')) {
                std::optional<std::string> etag = in.entity_tag();
                if (!etag) return std::nullopt;
                c.value = std::move(*etag);
            } else {
                return std::nullopt;
            }
            list.conditions.push_back(std::move(c));
        }
        // all_of over no conditions is true, so an accepted "()" would make the whole header hold.
        if (list.conditions.empty()) return std::nullopt;
        lists.push_back(std::move(list));
    }
    if (lists.empty()) return std::nullopt;
    return lists;
}

bool if_header_holds(const std::vector<IfList>& lists, const IfContext& context) {
    for (const IfList& list : lists) {
        const std::string& path = list.resource ? *list.resource : context.request_path;
        // A tag that names nothing here is an unmapped resource.
        const IfResourceState state = path.empty() ? IfResourceState{} : context.state(path);
        const bool holds =
            std::all_of(list.conditions.begin(), list.conditions.end(), [&](const IfCondition& c) {
                // The inequality applies Not: a condition that fails to match under Not gives
                // false != true, which counts as holding.
                return condition_matches(c, path, state, context) != c.negated;
            });
        if (holds) return true;
    }
    return false;
}

std::vector<std::string> if_header_resources(const std::vector<IfList>& lists,
                                             const std::string& request_path) {
    std::vector<std::string> out;
    for (const IfList& list : lists) {
        const std::string& path = list.resource ? *list.resource : request_path;
        // "" is left out because there is no path to look up for it.
        if (!path.empty() && std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(path);
    }
    return out;
}

std::vector<std::string> submitted_tokens(const std::vector<IfList>& lists) {
    std::vector<std::string> out;
    for (const IfList& list : lists)
        for (const IfCondition& c : list.conditions)
            if (c.state_token && !c.negated) out.push_back(c.value);
    return out;
}

}  // namespace orvi::webdav
