// GET /api/find: the members of a folder, at any depth, whose name contains
// a text, shallower first, within bounds of count and time.
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "content/tree_walk.hpp"
#include "content/walk_slots.hpp"
#include "fileapi/entry_json.hpp"
#include "fileapi/file_api.hpp"
#include "http/case_fold.hpp"
#include "http/message.hpp"
#include "http/utf8.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

namespace {

struct Found {
    int error = 0;
    std::string json;
};

// Letters match without case as http/case_fold.hpp folds them (the same
// folding as the search inside files), every other byte exactly. Only what the listing shows is
// found: folders and regular files with UTF-8 names; a name that is not UTF-8 is not walked into
// either, since no path beneath it can be answered.
Found find_names(const content::RootFs& fs, const ContentPath& dir, const std::string& text) {
    const std::string needle = http::folded_case(text);
    nlohmann::ordered_json results = nlohmann::ordered_json::array();
    const auto visit = [&](const content::WalkMember& m) {
        const bool is_dir = S_ISDIR(m.st.st_mode);
        if ((!is_dir && !S_ISREG(m.st.st_mode)) || !http::is_valid_utf8(m.name))
            return content::Visit::next;
        if (http::folded_case(m.name).find(needle) != std::string::npos) {
            // One more than fit: the answer is cut.
            if (results.size() == kFindResults) return content::Visit::stop;
            results.push_back(
                entry_json(m.name, ContentPath{std::string(m.dir)}.child(m.name), m.st));
        }
        return content::Visit::descend;
    };
    content::WalkEnd end;
    Found out;
    const content::WalkBounds bounds{kWalkMembers, kWalkTime};
    if ((out.error = content::walk_tree(fs, dir.path, true, bounds, visit, end))) return out;
    nlohmann::ordered_json answer;
    answer["results"] = std::move(results);
    const char* reason = walk_cut_reason(end, "results");
    answer["cut"] = reason != nullptr;
    if (reason)
        answer["cut_reason"] = reason;
    else
        answer["cut_reason"] = nullptr;
    out.json = answer.dump();
    return out;
}

}  // namespace

asio::awaitable<http::Response> FileApi::find(const ContentPath& dir, std::string_view query) {
    // Every result's path starts with the folder's own.
    if (!http::is_valid_utf8(dir.path)) co_return http::plain_text(400, "Invalid path");
    SearchText text = search_text(query, kFindTextLimit);
    if (text.refusal) co_return std::move(*text.refusal);
    const auto slot = content::WalkSlot::try_take();
    if (!slot) co_return walks_busy_response();
    Found found = co_await pool_.run([&] { return find_names(fs_, dir, text.text); });
    if (found.error) co_return failure_response(found.error);
    co_return json_response(std::move(found.json));
}

}  // namespace orvi::fileapi
