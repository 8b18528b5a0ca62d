// GET /api/info: what a name holds, and for a folder how many members lie
// beneath it (what a deletion would take).
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "content/tree_walk.hpp"
#include "content/walk_slots.hpp"
#include "fileapi/entry_json.hpp"
#include "fileapi/file_api.hpp"
#include "http/utf8.hpp"

namespace orvi::fileapi {

namespace {

struct Info {
    int error = 0;
    struct stat st {};
    std::size_t entries = 0;
    bool cut = false;
};

// Links beneath the folder count as members and are never walked into: a
// deletion removes a link, not what it leads to.
Info inspect(const content::RootFs& fs, const ContentPath& path) {
    Info out;
    if ((out.error = fs.stat(path.resource(), out.st)) || !S_ISDIR(out.st.st_mode)) return out;
    content::WalkEnd end;
    const content::WalkBounds bounds{kWalkMembers, kWalkTime};
    out.error = content::walk_tree(
        fs, path.path, false, bounds,
        [&](const content::WalkMember&) {
            ++out.entries;
            return content::Visit::descend;
        },
        end);
    out.cut = end != content::WalkEnd::complete;
    return out;
}

}  // namespace

boost::asio::awaitable<http::Response> FileApi::info(const ContentPath& path) {
    if (!http::is_valid_utf8(path.path)) co_return http::plain_text(400, "Invalid path");
    const auto slot = content::WalkSlot::try_take();
    if (!slot) co_return walks_busy_response();
    const Info found = co_await pool_.run([&] { return inspect(fs_, path); });
    if (found.error) co_return failure_response(found.error);
    nlohmann::ordered_json out = entry_json(path.name(), path.path, found.st);
    out["entries"] = found.entries;
    out["entries_cut"] = found.cut;
    co_return json_response(out.dump());
}

}  // namespace orvi::fileapi
