// The If request header of WebDAV (RFC 4918 10.4): lists of state tokens
// and entity tags, each list for the request's resource or for a tagged one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::webdav {

struct IfCondition {
    bool negated = false;      // "Not"
    bool state_token = false;  // a Coded-URL; otherwise an entity tag
    std::string value;         // the token without "<>", or the entity tag as given (quotes, W/)
};

struct IfList {
    // The tagged resource's path (decoded, as ResourcePath has it); nothing
    // for an untagged list, and "" for a tag that names no resource here.
    std::optional<std::string> resource;
    std::vector<IfCondition> conditions;
};

// Nothing when the value does not follow the grammar.
std::optional<std::vector<IfList>> parse_if_header(std::string_view value);

// What a condition is matched against, for one resource.
struct IfResourceState {
    bool exists = false;
    std::string etag;  // quoted, as the ETag field carries it; "" for none
};

struct IfContext {
    std::string request_path;
    std::function<IfResourceState(const std::string& path)> state;
    // Whether a lock with this token is in force anywhere above or on `path`.
    std::function<bool(const std::string& token, const std::string& path)> token_matches;
};

// True when any list holds: every condition in it matches (or, with Not,
// does not). An unmapped resource has no entity tag and no lock.
bool if_header_holds(const std::vector<IfList>& lists, const IfContext& context);

// Every path a list names (the request's own for untagged lists), once each.
std::vector<std::string> if_header_resources(const std::vector<IfList>& lists,
                                             const std::string& request_path);

// The state tokens the header submits: all not under Not.
std::vector<std::string> submitted_tokens(const std::vector<IfList>& lists);

}  // namespace orvi::webdav
