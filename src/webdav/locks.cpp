#include "webdav/locks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "http/utf8.hpp"
#include "webdav/change_preconditions.hpp"
#include "webdav/depth.hpp"
#include "webdav/lock_discovery.hpp"
#include "webdav/lock_token.hpp"
#include "webdav/multistatus.hpp"
#include "webdav/timeout.hpp"
#include "webdav/xml.hpp"
#include "webdav/xml_text.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// Files created by a LOCK on an unmapped URL, before the umask (as PUT).
constexpr mode_t kLockedFileMode = 0600;

struct NewLock {
    LockShape shape;
    std::optional<std::string> owner;  // the owner element, serialised again
    std::string owner_text;            // its text, for people
};

// The text of an element and its children, white space at the ends removed.
void gather_text(const XmlElement& e, std::string& out) {
    out += e.text;
    for (const XmlElement& child : e.children) gather_text(child, out);
}
std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A lockinfo document (RFC 4918 14.11), or nothing when the body is another
// document or none.
std::optional<NewLock> parse_lockinfo(std::string_view body) {
    const std::optional<XmlElement> root = parse_xml(body);
    if (!root || !root->is(kDavNs, "lockinfo")) return std::nullopt;
    const XmlElement* scope = root->child(kDavNs, "lockscope");
    const XmlElement* type = root->child(kDavNs, "locktype");
    if (!scope || !type || !type->child(kDavNs, "write")) return std::nullopt;

    NewLock lock;
    if (scope->child(kDavNs, "exclusive"))
        lock.shape.scope = LockScope::exclusive;
    else if (scope->child(kDavNs, "shared"))
        lock.shape.scope = LockScope::shared;
    else
        return std::nullopt;
    if (const XmlElement* owner = root->child(kDavNs, "owner")) {
        lock.owner.emplace();
        serialise_xml(*owner, *lock.owner);
        std::string text;
        gather_text(*owner, text);
        lock.owner_text = trimmed(std::move(text));
    }
    return lock;
}

// Absent means infinity. Depth 1 has no meaning for a lock.
std::optional<LockDepth> lock_depth(const http::Request& req) {
    switch (depth_of(req)) {
        case Depth::absent:
        case Depth::infinity:
            return LockDepth::infinity;
        case Depth::zero:
            return LockDepth::zero;
        case Depth::one:
        case Depth::other:
            break;
    }
    return std::nullopt;
}

unsigned requested_timeout(const http::Request& req, unsigned cap) {
    std::string joined;  // repeated fields are one comma-separated list
    for (std::string_view value : req.fields.find_all("Timeout")) {
        if (!joined.empty()) joined += ',';
        joined += value;
    }
    return lock_timeout_seconds(joined, cap);
}

// RFC 4918 9.10.4: a LOCK on an unmapped URL creates an empty resource.
// Returns the status (200 or 201, 409 without a parent collection, 412 when
// the If-* fields fail), or 0 with `error` set.
int lock_target(const content::RootFs& fs, const ResourcePath& path, const Conditionals& cond,
                int& error) {
    if (cond.any()) {
        struct stat st;
        const int err = fs.stat(path.path, st);
        const bool creates = err == ENOENT && !path.collection && !path.is_root() &&
                             !parent_collection_missing(fs, path.path);
        if ((err == 0 || creates) && !change_permitted(cond, err == 0 ? &st : nullptr)) return 412;
    }
    // A URL written as a collection is never created as a file.
    if (path.collection || path.is_root()) {
        struct stat st;
        error = fs.stat(path.path, st);
        if (error == 0) return 200;
        if (error == ENOENT || error == ENOTDIR) {
            error = 0;
            return 409;
        }
        return 0;
    }
    content::Fd created;
    error = fs.open(path.path, O_WRONLY | O_CREAT | O_EXCL, kLockedFileMode, created);
    switch (error) {
        case 0:
            return 201;
        case EEXIST:  // a file, a collection or a link
            error = 0;
            return 200;
        case ENOENT:   // the parent is missing
        case ENOTDIR:  // the parent is a file
            error = 0;
            return 409;
        default:
            return 0;
    }
}

std::string lock_discovery(const LockShape& shape, const std::optional<std::string>& owner,
                           unsigned timeout, std::string_view token, std::string_view root) {
    std::string doc(kXmlDeclaration);
    doc += "<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery><D:activelock>";
    doc += "<D:locktype><D:write/></D:locktype>";
    doc += shape.scope == LockScope::shared ? "<D:lockscope><D:shared/></D:lockscope>"
                                            : "<D:lockscope><D:exclusive/></D:lockscope>";
    doc +=
        shape.depth == LockDepth::infinity ? "<D:depth>infinity</D:depth>" : "<D:depth>0</D:depth>";
    if (owner) doc += *owner;
    doc += "<D:timeout>Second-" + std::to_string(timeout) + "</D:timeout>";
    doc += "<D:locktoken><D:href>" + xml_escape(token) + "</D:href></D:locktoken>";
    doc += "<D:lockroot><D:href>" + xml_escape(root) + "</D:href></D:lockroot>";
    doc += "</D:activelock></D:lockdiscovery></D:prop>\n";
    return doc;
}

http::Response granted(int status, unsigned timeout, std::string document) {
    http::Response res;
    res.status = status;
    res.fields.add("Content-Type", std::string(kXmlContentType));
    res.fields.add("Timeout", "Second-" + std::to_string(timeout));
    res.body = std::move(document);
    return res;
}

locks::Scope scope_of(LockScope s) {
    return s == LockScope::shared ? locks::Scope::shared : locks::Scope::exclusive;
}

http::Response granted_lock(int status, const locks::Lock& lock) {
    std::string doc(kXmlDeclaration);
    doc += "<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery>";
    append_active_lock(doc, lock);
    doc += "</D:lockdiscovery></D:prop>\n";
    return granted(status, lock.timeout_seconds, std::move(doc));
}

// The Lock-Token field's Coded-URL, without its angle brackets.
std::optional<std::string> lock_token_field(const http::Request& req) {
    const std::string* value = req.fields.find("Lock-Token");
    if (!value) return std::nullopt;
    std::string_view v = *value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    if (v.size() < 3 || v.front() != '<' || v.back() != '>') return std::nullopt;
    return std::string(v.substr(1, v.size() - 2));
}

std::optional<http::Response> record_lock(locks::LockTable& table, const DavRequest& req,
                                          const NewLock& lock, const std::string& token,
                                          unsigned timeout, locks::Lock& recorded) {
    if (lock.owner && lock.owner->size() > locks::LockTable::kMaxOwnerSize)
        return error_response(400, req.errors);
    recorded.token = token;
    recorded.root = req.path.path;
    recorded.root_collection = req.path.collection || req.path.is_root();
    recorded.scope = scope_of(lock.shape.scope);
    recorded.depth =
        lock.shape.depth == LockDepth::infinity ? locks::Depth::infinity : locks::Depth::zero;
    recorded.owner_xml = lock.owner.value_or("");
    recorded.owner_text = lock.owner_text;
    recorded.timeout_seconds = timeout;
    switch (table.grant(recorded)) {
        case locks::LockTable::Outcome::granted:
            return std::nullopt;
        case locks::LockTable::Outcome::conflict:
            return precondition_error(423, "<D:no-conflicting-lock/>", req.errors);
        case locks::LockTable::Outcome::full:
            break;
    }
    return error_response(503, req.errors);
}

// A refresh names its lock in the If header (RFC 4918 9.10.2).
asio::awaitable<http::Response> refresh_lock(DavRequest& req, unsigned timeout) {
    locks::LockTable* table = req.service.locks();
    const std::string* condition = req.http.fields.find("If");
    const std::optional<std::string> token =
        condition ? lock_token_from_if(*condition) : std::nullopt;
    if (!token) co_return error_response(400, req.errors);
    const Conditionals cond = conditionals_from(req.http.fields);
    if (cond.any() &&
        !co_await req.pool().run([&] { return change_permitted(cond, req.fs(), req.path.path); }))
        co_return error_response(412, req.errors);
    if (!table) {
        // RFC 4918 9.10.1: "the Lock-Token header would not be returned in
        // the response for a successful refresh LOCK request".
        const std::string root = href_for(req.path.path, req.path.collection);
        co_return granted(
            200, timeout,
            lock_discovery(parse_lock_token(*token), std::nullopt, timeout, *token, root));
    }
    // Only a lock in force on this resource is refreshed, keeping its token.
    std::optional<locks::Lock> lock = table->refresh(*token, req.path.path, timeout);
    if (!lock) co_return precondition_error(412, "<D:lock-token-matches-request-uri/>", req.errors);
    co_return granted_lock(200, *lock);
}

asio::awaitable<http::Response> create_lock(DavRequest& req, unsigned timeout) {
    locks::LockTable* table = req.service.locks();
    if (!http::is_valid_utf8(req.body)) co_return error_response(415, req.errors);
    std::optional<NewLock> lock = parse_lockinfo(req.body);
    const std::optional<LockDepth> depth = lock_depth(req.http);
    if (!lock || !depth) co_return error_response(400, req.errors);
    lock->shape.depth = *depth;

    const std::string token = new_lock_token(lock->shape);
    locks::Lock recorded;
    // Recorded before the file is made, so no second LOCK slips in between;
    // taken back when the LOCK fails after all.
    if (table) {
        if (auto refused = record_lock(*table, req, *lock, token, timeout, recorded))
            co_return std::move(*refused);
    }

    int error = 0;
    const Conditionals cond = conditionals_from(req.http.fields);
    const int status =
        co_await req.pool().run([&] { return lock_target(req.fs(), req.path, cond, error); });
    if (error || status >= 400) {
        if (table) table->release(token, req.path.path);
        co_return error ? errno_response(error, req.errors) : error_response(status, req.errors);
    }
    const std::string root = href_for(req.path.path, req.path.collection);
    http::Response res =
        table ? granted_lock(status, recorded)
              : granted(status, timeout,
                        lock_discovery(lock->shape, lock->owner, timeout, token, root));
    res.fields.add("Lock-Token", '<' + token + '>');
    co_return res;
}

}  // namespace

asio::awaitable<http::Response> handle_lock(DavRequest& req) {
    const unsigned timeout = requested_timeout(
        req.http, req.service.locks() ? locks::LockTable::kMaxTimeoutSeconds : kMaxLockSeconds);
    if (blank(req.body)) co_return co_await refresh_lock(req, timeout);
    co_return co_await create_lock(req, timeout);
}

asio::awaitable<http::Response> handle_unlock(DavRequest& req) {
    locks::LockTable* table = req.service.locks();
    // Without a table nothing was recorded, so there is nothing to remove
    // and nothing to check the Lock-Token against.
    if (!table) co_return http::empty_response(204);
    const std::optional<std::string> token = lock_token_field(req.http);
    if (!token) co_return error_response(400, req.errors);
    if (!table->release(*token, req.path.path))
        co_return precondition_error(409, "<D:lock-token-matches-request-uri/>", req.errors);
    co_return http::empty_response(204);
}

}  // namespace orvi::webdav
