// GET /api/files: one directory as a JSON array.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "content/mount_waits.hpp"
#include "fileapi/entry_json.hpp"
#include "fileapi/file_api.hpp"
#include "http/utf8.hpp"

namespace orvi::fileapi {

namespace {

// Directories first, then files, each group by name (byte order), so the
// page's pick of the first file does not depend on the directory's order.
// Only directories and regular files are listed: nothing else can be
// opened. A name that is not UTF-8 cannot travel in JSON and is left out.
// Each entry also carries "modified", its modification time in seconds
// since the epoch (of what a link leads to), for the page's dates and
// sorting.
std::string listing_json(const ContentPath& dir, std::vector<content::DirEntry>& entries) {
    std::stable_partition(entries.begin(), entries.end(),
                          [](const content::DirEntry& e) { return S_ISDIR(e.st.st_mode); });
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const content::DirEntry& e : entries) {
        const bool is_dir = S_ISDIR(e.st.st_mode);
        if ((!is_dir && !S_ISREG(e.st.st_mode)) || !http::is_valid_utf8(e.name)) continue;
        nlohmann::ordered_json item = entry_json(e.name, dir.child(e.name), e.st);
        item["modified"] = static_cast<std::int64_t>(e.st.st_mtim.tv_sec);
        out.push_back(std::move(item));
    }
    return out.dump();
}

}  // namespace

boost::asio::awaitable<http::Response> FileApi::list(const ContentPath& dir) {
    // Every entry's path starts with the directory's own, so a directory
    // whose path is not UTF-8 cannot be listed in JSON at all.
    if (!http::is_valid_utf8(dir.path)) co_return http::plain_text(400, "Invalid path");
    // Formatting a large directory takes a while too, so it stays on the pool.
    std::string json;
    const int error = co_await pool_.run_metadata([&] {
        std::optional<content::MountPlace> place;
        content::MountWaits bounded(place);
        std::vector<content::DirEntry> entries;
        const int e = fs_.list(dir.resource(), entries);
        if (!e) json = listing_json(dir, entries);
        return e;
    });
    if (error) co_return failure_response(error);
    co_return json_response(std::move(json));
}

}  // namespace orvi::fileapi
