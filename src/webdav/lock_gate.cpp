/*
 * Decides whether a request that changes resources may go ahead, given its If header and the locks
 * in force. lock_refusal works out which names the method changes, reads the status of all paths
 * concerned in one pool hop, evaluates the header, and then checks that a token was submitted for
 * each lock requirement. It returns a response to refuse the request and nothing to let it
 * proceed. forget_removed_locks is the counterpart for afterwards: it needs the final response to
 * know whether the locks of a removed resource can go.
 */
#include "webdav/lock_gate.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "http/entity_tag.hpp"
#include "webdav/if_header.hpp"
#include "webdav/lock_discovery.hpp"
#include "webdav/path.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// LOCK is included so that a malformed If is refused for it too, although lock_refusal leaves
// everything else about it to the method's handler.
bool changes_resources(Method m) {
    switch (m) {
        case Method::put:
        case Method::patch:
        case Method::proppatch:
        case Method::mkcol:
        case Method::del:
        case Method::copy:
        case Method::move:
        case Method::lock:
            return true;
        default:
            return false;
    }
}

// What one name of the request changes.
struct Changed {
    std::string path;
    bool creates = false;  // the name may appear in its collection
    bool removes = false;  // the name leaves its collection
    bool subtree = false;  // everything beneath it may go
};

// A missing or unusable Destination is not refused here: the gate then looks only at the source of
// a MOVE, and at no changed name for a COPY.
std::optional<std::string> destination_of(const http::Request& req) {
    const std::string* header = req.fields.find("Destination");
    if (!header) return std::nullopt;
    const auto path = uri_path(*header);
    if (!path) return std::nullopt;
    PathResult parsed = parse_request_path(*path);
    if (const auto* p = std::get_if<ResourcePath>(&parsed)) return p->path;
    return std::nullopt;
}

// The flags follow the order creates, removes, subtree. A MOVE gives two entries, its source and
// its destination, while the source of a COPY is left out because it stays as it is. "creates"
// says only that the name may be new; add_requirements combines it with whether the name exists.
std::vector<Changed> changed_by(const DavRequest& req) {
    const std::string& target = req.path.path;
    switch (req.method) {
        case Method::put:
        case Method::patch:
        case Method::mkcol:
            return {{target, true, false, false}};
        case Method::proppatch:
            return {{target, false, false, false}};
        case Method::del:
            return {{target, false, true, true}};
        case Method::copy:
        case Method::move: {
            std::vector<Changed> out;
            if (req.method == Method::move) out.push_back({target, false, true, true});
            if (auto dest = destination_of(req.http)) out.push_back({*dest, true, false, true});
            return out;
        }
        default:
            return {};
    }
}

// The locks one of which must be submitted, per locked resource.
using Requirement = std::vector<locks::Lock>;

// Each entry added to `out` must be met separately, by the token of any one lock in it. A DELETE
// of /a/b with a depth-0 lock on /a and another lock on /a/b/c therefore needs both tokens. Empty
// requirements are not added, which lock_refusal relies on when it takes the front lock of one.
void add_requirements(const locks::LockTable& table, const Changed& c, bool exists,
                      std::vector<Requirement>& out) {
    if (auto covering = table.covering(c.path); !covering.empty()) out.push_back(covering);
    // A name that appears (it was not there) or goes changes the list of
    // its collection's members.
    if ((c.removes || (c.creates && !exists)) && c.path != "/") {
        // A depth-0 lock on the collection guards its list of members.
        const std::string parent = ResourcePath{c.path, false}.parent().path;
        // A PUT that creates /a/new needs the token of a depth-0 lock on /a, but one that
        // overwrites an existing /a/old does not.
        Requirement guard;
        for (const locks::Lock& l : table.covering(parent))
            if (l.root == parent && l.depth == locks::Depth::zero) guard.push_back(l);
        if (!guard.empty()) out.push_back(guard);
    }
    if (c.subtree) {
        // Grouped by locked resource: several shared locks on one member ask for one token between
        // them, while locks on different members ask for one each. Locks on c.path itself are
        // skipped, having been dealt with as covering locks.
        std::map<std::string, Requirement> by_root;
        for (locks::Lock& l : table.beneath(c.path))
            if (l.root != c.path) by_root[l.root].push_back(std::move(l));
        for (auto& [root, locks] : by_root) out.push_back(std::move(locks));
    }
}

}  // namespace

asio::awaitable<std::optional<http::Response>> lock_refusal(DavRequest& req) {
    locks::LockTable* table = req.service.locks();
    if (!table || !changes_resources(req.method)) co_return std::nullopt;

    std::optional<std::vector<IfList>> lists;
    if (const std::string* value = req.http.fields.find("If")) {
        lists = parse_if_header(*value);
        if (!lists) co_return error_response(400, req.errors);
    }
    // A LOCK's own If names the lock it refreshes (handled there).
    if (req.method == Method::lock) co_return std::nullopt;

    const std::vector<Changed> changed = changed_by(req);
    // With neither conditions nor locks nothing can be refused, and the pool hop is saved. A
    // header is still evaluated when the table is empty, since its entity tags may not match.
    if (!lists && table->empty()) co_return std::nullopt;

    // The status of every name the header or the change looks at, in one hop.
    std::vector<std::string> paths;
    if (lists) paths = if_header_resources(*lists, req.path.path);
    // Adding every changed name here is what lets states.at() below find each of them.
    for (const Changed& c : changed)
        if (std::find(paths.begin(), paths.end(), c.path) == paths.end()) paths.push_back(c.path);
    // Any failing stat counts as "does not exist", whatever the error, so such a name is treated
    // as new when requirements are gathered.
    const std::map<std::string, IfResourceState> states = co_await req.pool().run([&] {
        std::map<std::string, IfResourceState> out;
        for (const std::string& p : paths) {
            struct stat st;
            IfResourceState s;
            if (req.fs().stat(p, st) == 0) {
                s.exists = true;
                s.etag = http::etag_header(st);
            }
            out.emplace(p, std::move(s));
        }
        return out;
    });

    if (lists) {
        IfContext context{req.path.path,
                          [&](const std::string& p) {
                              auto it = states.find(p);
                              return it == states.end() ? IfResourceState{} : it->second;
                          },
                          [&](const std::string& token, const std::string& p) {
                              return table->token_covers(token, p);
                          }};
        // Comes before the lock check: a header that does not hold gives 412 even when a needed
        // token is missing as well.
        if (!if_header_holds(*lists, context)) co_return error_response(412, req.errors);
    }

    std::vector<Requirement> required;
    for (const Changed& c : changed)
        add_requirements(*table, c, states.at(c.path).exists, required);
    // Without an If header this is empty, so any requirement at all leads to 423.
    const std::vector<std::string> submitted =
        lists ? submitted_tokens(*lists) : std::vector<std::string>{};
    for (const Requirement& r : required) {
        const bool unlocked = std::any_of(r.begin(), r.end(), [&](const locks::Lock& l) {
            return std::find(submitted.begin(), submitted.end(), l.token) != submitted.end();
        });
        if (unlocked) continue;
        const locks::Lock& l = r.front();
        // Only the first unmet requirement is reported, by the root of its first lock, so a client
        // lacking several tokens learns of them one request at a time.
        co_return precondition_error(423,
                                     "<D:lock-token-submitted><D:href>" +
                                         href_for(l.root, l.root_collection) +
                                         "</D:href></D:lock-token-submitted>",
                                     req.errors);
    }
    co_return std::nullopt;
}

// Call it once the method has its response. After a failure the resource may still be there, so
// its locks are kept.
void forget_removed_locks(DavRequest& req, const http::Response& res) {
    locks::LockTable* table = req.service.locks();
    // A 207 reports members that stayed, with their locks.
    if (!table || res.status < 200 || res.status >= 300 || res.status == 207) return;
    if (req.method == Method::del || req.method == Method::move)
        table->forget_beneath(req.path.path);
}

}  // namespace orvi::webdav
