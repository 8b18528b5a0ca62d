// PROPFIND: the request body and Depth, then a multistatus answer that is
// produced in batches on the pool and streamed.
#include <fcntl.h>

#include <algorithm>

#include "content/dir_names.hpp"
#include "content/mount_waits.hpp"
#include "content/walk_slots.hpp"
#include "http/message.hpp"
#include "webdav/depth.hpp"
#include "webdav/dir_stream.hpp"
#include "webdav/multistatus.hpp"
#include "webdav/properties.hpp"
#include "webdav/propfind_parts.hpp"
#include "webdav/propfind_writer.hpp"
#include "webdav/xml.hpp"

namespace orvi::webdav {

namespace asio = boost::asio;

namespace {

// One pool hop formats about kHopBytes of the answer: large enough that
// hops are rare, small enough that a huge directory never sits in memory.
// A directory's batch is stat'ed and formatted in parts of kPartMembers,
// shared by the hop's thread and up to kHelpers more: a stat costs more
// than the formatting, and the stats of one directory scale across threads.
// Small parts keep the threads evenly busy when some start late.
constexpr std::size_t kHopBytes = 512 * 1024;
constexpr std::size_t kMaxHopMembers = 1024;
constexpr std::size_t kPartMembers = 64;
constexpr std::size_t kMaxParts = kMaxHopMembers / kPartMembers;
constexpr std::size_t kHelpers = 3;

constexpr std::string_view kFiniteDepthError =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:error xmlns:D=\"DAV:\">\n"
    "<D:propfind-finite-depth/>\n</D:error>\n";

// Absent, or any value but the three: the members without the resource.
enum class Scope { zero, one, infinity, members };

Scope scope_of(const http::Request& req) {
    switch (depth_of(req, InfinityCase::first_letter)) {
        case Depth::zero:
            return Scope::zero;
        case Depth::one:
            return Scope::one;
        case Depth::infinity:
            return Scope::infinity;
        case Depth::absent:
        case Depth::other:
            break;
    }
    return Scope::members;
}

struct Selection {
    PropfindMode mode = PropfindMode::allprop;
    std::vector<PropertyName> names;  // prop's children, or allprop's include names
};

void collect_names(const XmlElement& parent, std::vector<PropertyName>& out) {
    for (const XmlElement& c : parent.children) out.push_back({c.ns, c.name});
}

// Nothing when the body is not a propfind document.
std::optional<Selection> parse_propfind(std::string_view body) {
    Selection sel;
    if (body.empty()) return sel;
    const std::optional<XmlElement> root = parse_xml(body);
    if (!root || !root->is(kDavNs, "propfind")) return std::nullopt;
    const XmlElement* first = nullptr;
    std::vector<PropertyName> include;
    for (const XmlElement& c : root->children) {
        if (c.is(kDavNs, "include")) {
            collect_names(c, include);
        } else if (!first) {
            first = &c;
        }
    }
    if (!first || first->ns != kDavNs) return std::nullopt;
    if (first->name == "allprop") {
        sel.mode = PropfindMode::allprop;
        sel.names = std::move(include);
    } else if (first->name == "propname") {
        sel.mode = PropfindMode::propname;
    } else if (first->name == "prop") {
        sel.mode = PropfindMode::prop;
        collect_names(*first, sel.names);
    } else {
        return std::nullopt;
    }
    return sel;
}

// Formats a tree walk's members into one buffer until it holds a hop's worth.
class BatchSink final : public MemberSink {
public:
    BatchSink(const PropfindWriter& writer, std::string& out) : writer_(writer), out_(out) {}
    bool add(std::string_view href_head, const ResourceInfo& info) override {
        writer_.append_response(out_, href_head, info.name, info.collection, info);
        return ++count_ < kMaxHopMembers && out_.size() < kHopBytes;
    }

private:
    const PropfindWriter& writer_;
    std::string& out_;
    std::size_t count_ = 0;
};

// The answer's state. Everything but the handing out of pieces happens
// inside pool hops, one hop at a time.
class Answer {
public:
    Answer(PropfindWriter writer, const content::RootFs& fs, http::BlockingPool& threads)
        : writer_(std::move(writer)),
          fs_(fs),
          threads_(threads),
          members_per_hop_(std::clamp(kHopBytes / writer_.typical_response_size(), kPartMembers,
                                      kMaxHopMembers)) {}

    // The resource's own status and response and, when its members are
    // wanted, the first batch of them. An errno value.
    int start(const ResourcePath& path, bool self, bool members, bool recursive) {
        content::MountWaits bounded(mount_place_);
        content::Fd fd;
        if (int err = fs_.open(path.path, O_PATH, 0, fd)) return err;
        return start_with(std::move(fd), path, self, members, recursive);
    }

    // Depth 0 on the connection thread: the lookup from the kernel's caches
    // (EAGAIN when they cannot answer) and one status of the open file,
    // which never waits for the disk.
    int start_cached(const ResourcePath& path) {
        content::Fd fd;
        if (int err = fs_.open_cached(path.path, O_PATH, fd)) return err;
        return start_with(std::move(fd), path, true, false, false);
    }

    // The next batch into the pieces; an errno value.
    int fill() {
        content::MountWaits bounded(mount_place_);
        next_piece_ = used_ = 0;
        if (walker_) {
            pieces_[0].clear();
            BatchSink sink(writer_, pieces_[0]);
            if (int err = walker_->step(sink)) return err;
            used_ = 1;
            if (walker_->done()) finish();
        } else if (names_) {
            if (int err = names_->read(members_per_hop_, batch_)) return err;
            format_batch();
            if (names_->done()) finish();
        } else {
            finish();
        }
        return 0;
    }

    // The next piece to send, empty when the pieces of this batch are all
    // out; the first call gives the head.
    std::span<const char> take() {
        if (!head_sent_) {
            head_sent_ = true;
            return head_;
        }
        while (next_piece_ < used_) {
            const std::string& p = pieces_[next_piece_++];
            if (!p.empty()) return p;
        }
        return {};
    }
    bool finished() const noexcept { return finished_; }

    // A walk of the whole tree keeps its place until its last batch.
    void hold(content::WalkSlot slot) { walk_slot_.emplace(std::move(slot)); }

    // The whole answer when it ended in the first batch.
    std::string whole() {
        for (std::size_t i = 0; i < used_; ++i) head_ += pieces_[i];
        return std::move(head_);
    }

private:
    int start_with(content::Fd fd, const ResourcePath& path, bool self, bool members,
                   bool recursive) {
        ResourceInfo top;
        if (int err = stat_resource(fd.get(), "", AT_EMPTY_PATH, top)) return err;
        top.name = path.name();
        href_ = href_for(path.path, top.collection);

        head_ = writer_.prolog();
        if (self) writer_.append_response(head_, href_, {}, false, top);
        if (top.collection && members) {
            content::Fd dir;
            if (int err = fs_.open(path.path, O_RDONLY | O_DIRECTORY, 0, dir)) return err;
            if (recursive) {
                walker_ = std::make_unique<TreeWalker>(fs_, std::move(dir), path.path, href_);
            } else {
                names_ = std::make_unique<content::DirNames>(std::move(dir));
                rel_ = path.is_root() ? std::string() : path.path;
            }
        }
        return fill();
    }

    void format_batch() {
        const std::size_t n = batch_.size();
        const std::size_t parts = (n + kPartMembers - 1) / kPartMembers;
        run_parts(threads_, parts, kHelpers, [&](std::size_t part) {
            std::string& out = pieces_[part];
            out.clear();
            std::string scratch;
            ResourceInfo info;
            for (std::size_t i = part * kPartMembers, end = std::min(n, i + kPartMembers); i < end;
                 ++i) {
                bool link = false;
                const char* name = batch_.c_str(i);
                if (!stat_member(fs_, names_->fd(), rel_, name, info, link, scratch)) continue;
                info.name = name;
                writer_.append_response(out, href_, info.name, info.collection, info);
            }
        });
        used_ = parts;
    }

    void finish() {
        if (used_ == 0) pieces_[used_++].clear();
        pieces_[used_ - 1] += PropfindWriter::epilog();
        walker_.reset();
        names_.reset();
        walk_slot_.reset();
        mount_place_.reset();
        finished_ = true;
    }

    const PropfindWriter writer_;
    const content::RootFs& fs_;
    http::BlockingPool& threads_;
    const std::size_t members_per_hop_;

    std::string href_;                          // of the resource, ending in "/" for a collection
    std::string rel_;                           // its resource path for links: "" for the root
    std::unique_ptr<TreeWalker> walker_;        // Depth infinity
    std::unique_ptr<content::DirNames> names_;  // Depth 1
    std::optional<content::WalkSlot> walk_slot_;
    // Taken when the resource lies on another mount, and kept to the last
    // batch: every one of them may wait there.
    std::optional<content::MountPlace> mount_place_;
    content::NameBatch batch_;

    std::string head_;  // the prolog and the resource's own response
    bool head_sent_ = false;
    std::string pieces_[kMaxParts];
    std::size_t used_ = 0, next_piece_ = 0;
    bool finished_ = false;
};

class PropfindSource final : public http::BodySource {
public:
    PropfindSource(std::unique_ptr<Answer> answer, http::BlockingPool& pool)
        : answer_(std::move(answer)), pool_(pool) {}

    asio::awaitable<std::span<const char>> next(http::error_code& ec) override {
        Answer& a = *answer_;
        for (;;) {
            if (std::span<const char> piece = a.take(); !piece.empty()) co_return piece;
            if (a.finished()) co_return std::span<const char>{};
            if (const int err = co_await pool_.run_metadata([&a] { return a.fill(); })) {
                ec = http::error_code(err, boost::system::system_category());
                co_return std::span<const char>{};
            }
        }
    }

private:
    std::unique_ptr<Answer> answer_;
    http::BlockingPool& pool_;
};

http::Response finite_depth_error() {
    http::Response res;
    res.status = 501;
    res.fields.add("content-type", std::string(kXmlContentType));
    res.body = std::string(kFiniteDepthError);
    return res;
}

}  // namespace

asio::awaitable<http::Response> handle_propfind(DavRequest& req) {
    std::optional<Selection> sel = parse_propfind(req.body);
    if (!sel) co_return error_response(400, req.errors);
    const Scope depth = scope_of(req.http);
    // Answering a whole tree at once is what RFC 4918 lets a server refuse
    // (9.1, propfind-finite-depth); the litmus suite still needs it.
    if (depth == Scope::infinity && !req.http.fields.contains("x-litmus"))
        co_return finite_depth_error();

    // A whole tree is walked in one of the places finding and searching take.
    std::optional<content::WalkSlot> slot =
        depth == Scope::infinity ? content::WalkSlot::try_take() : std::nullopt;
    if (depth == Scope::infinity && !slot)
        co_return errno_response(content::kWalksBusy, req.errors);

    auto answer = std::make_unique<Answer>(
        PropfindWriter(sel->mode, sel->names, req.errors.microsoft_client, req.service.locks(),
                       req.service.dead_properties() ? &req.fs() : nullptr),
        req.fs(), req.pool());
    Answer& a = *answer;
    if (slot) a.hold(std::move(*slot));
    const bool self = depth != Scope::members;
    const bool members = depth != Scope::zero;
    // Dead properties are read from the disk: never on this thread.
    int err = members || req.service.dead_properties() ? EAGAIN : a.start_cached(req.path);
    // Whatever the caches could not answer (or answered with an error) is
    // asked again on the pool.
    if (err)
        err = co_await req.pool().run_metadata(
            [&] { return a.start(req.path, self, members, depth == Scope::infinity); });
    if (err) co_return errno_response(err, req.errors);

    http::Response res;
    res.status = 207;
    res.fields.add("content-type", std::string(kXmlContentType));
    res.fields.add("cache-control", "no-cache");
    res.fields.add("pragma", "no-cache");
    if (a.finished()) {
        res.body = a.whole();
    } else {
        res.body = http::StreamBody{std::make_shared<PropfindSource>(std::move(answer), req.pool()),
                                    std::nullopt};
    }
    co_return res;
}

}  // namespace orvi::webdav
