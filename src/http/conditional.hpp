// Conditional requests (RFC 7232): entity-tag lists and the order in which
// the precondition fields are evaluated (dates are read by http_date). Pure
// functions.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/message.hpp"

namespace orvi::http {

struct EntityTag {
    bool weak = false;
    std::string opaque;  // between the quotes
};

// An If-Match or If-None-Match value: "*" or a list of entity tags.
struct TagList {
    bool any = false;
    std::vector<EntityTag> tags;
};

// Nothing when the value is neither "*" nor a well-formed list. A member
// without quotes is taken as the strong tag it would be in quotes: clients
// copy the getetag property, which carries no quotes, into If-Match.
std::optional<TagList> parse_tag_list(std::string_view value);
// One entity tag and nothing else (the form If-Range carries).
std::optional<EntityTag> parse_entity_tag(std::string_view value);

// RFC 7232 2.3.2: strong comparison needs both tags strong; weak comparison
// compares the opaque parts only.
bool strong_match(const EntityTag& a, const EntityTag& b) noexcept;
bool weak_match(const EntityTag& a, const EntityTag& b) noexcept;

// What the current representation is compared with.
struct Validators {
    std::string etag;  // opaque part of the (strong) entity tag
    std::time_t last_modified = 0;
};

struct Conditionals {
    std::optional<std::string> if_match;
    std::optional<std::string> if_none_match;
    std::optional<std::string> if_modified_since;
    std::optional<std::string> if_unmodified_since;

    // Whether the request is conditional at all.
    bool any() const noexcept {
        return if_match || if_none_match || if_modified_since || if_unmodified_since;
    }
};
// Repeated list fields are joined with ", ", as RFC 7230 3.2.2 allows.
Conditionals conditionals_from(const Fields& fields);

enum class Precondition { proceed, not_modified, failed };

// RFC 7232 section 6, steps 1-4. `current` is null when the resource does not
// exist; `get_or_head` decides between 304 and 412 for If-None-Match and
// whether If-Modified-Since counts at all.
Precondition evaluate_preconditions(const Conditionals& c, const Validators* current,
                                    bool get_or_head);

// The same for a method that changes a file (every method but GET and HEAD),
// against the file's status as it is now; `current` is null when nothing is
// there. A request without any of the fields may always go ahead.
bool change_permitted(const Conditionals& c, const struct stat* current);

// Whether the change may only create: If-None-Match "*" (RFC 7232 3.2),
// whatever else the request says.
bool only_if_absent(const Conditionals& c);

// RFC 7233 3.2: whether a Range may be honoured given this If-Range value —
// an entity tag that strongly matches, or a date equal to Last-Modified.
bool if_range_holds(std::string_view value, const Validators& current);

}  // namespace orvi::http
