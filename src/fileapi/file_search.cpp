// GET /api/search: the lines of the text files beneath a folder that hold a
// text (letter case folded), grouped by file, shallower files first, within
// bounds of results, bytes read and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "content/fd.hpp"
#include "content/tree_walk.hpp"
#include "fileapi/file_api.hpp"
#include "fileapi/text_search.hpp"
#include "http/case_fold.hpp"
#include "http/message.hpp"
#include "http/percent_decode.hpp"
#include "http/utf8.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

namespace {

struct Searched {
    int error = 0;
    std::string json;
};

// Why an answer is cut, as the page shows it.
struct Cut {
    const char* reason = nullptr;
};

const char* walk_cut(content::WalkEnd end) {
    switch (end) {
        case content::WalkEnd::members:
            return "entries";
        case content::WalkEnd::time:
            return "time";
        case content::WalkEnd::stopped:
        case content::WalkEnd::complete:
            break;
    }
    return nullptr;
}

// The whole file into `out` (reused from file to file); false when it
// cannot be read, or changed size while it was.
bool read_whole(int fd, std::size_t size, std::string& out) {
    out.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

class Search {
public:
    Search(const content::RootFs& fs, std::string needle) : fs_(fs), needle_(std::move(needle)) {}

    Searched run(const ContentPath& dir) {
        Searched out;
        content::WalkEnd end;
        const content::WalkBounds bounds{kWalkMembers, kSearchTime};
        const auto visit = [this](const content::WalkMember& m) { return this->visit(m); };
        if ((out.error = content::walk_tree(fs_, dir.path, true, bounds, visit, end))) return out;
        if (!cut_.reason) cut_.reason = walk_cut(end);
        nlohmann::ordered_json answer;
        answer["results"] = std::move(results_);
        answer["files_searched"] = files_;
        answer["bytes_read"] = bytes_;
        answer["matches"] = matches_;
        answer["cut"] = cut_.reason != nullptr;
        if (cut_.reason)
            answer["cut_reason"] = cut_.reason;
        else
            answer["cut_reason"] = nullptr;
        // A line of a file that is not UTF-8 (Latin-1) is shown with
        // U+FFFD for what cannot be read.
        out.json = answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        return out;
    }

private:
    content::Visit visit(const content::WalkMember& m) {
        // Only what the listing shows: folders and regular files with UTF-8 names.
        if (!http::is_valid_utf8(m.name)) return content::Visit::next;
        if (S_ISDIR(m.st.st_mode)) return content::Visit::descend;
        if (!S_ISREG(m.st.st_mode) || m.st.st_size == 0) return content::Visit::next;
        const auto size = static_cast<std::uint64_t>(m.st.st_size);
        if (size > kSearchFileLimit) return content::Visit::next;
        if (bytes_ + size > kSearchBytes) {
            cut_.reason = "bytes";
            return content::Visit::stop;
        }
        const std::string path = ContentPath{std::string(m.dir)}.child(m.name);
        content::Fd fd;
        if (fs_.open("/" + path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, fd) != 0)
            return content::Visit::next;
        struct stat st;
        // What was opened, not what was listed: it may have changed between.
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) > kSearchFileLimit)
            return content::Visit::next;
        if (!read_whole(fd.get(), static_cast<std::size_t>(st.st_size), bytes))
            return content::Visit::next;
        bytes_ += bytes.size();
        ++files_;
        if (looks_binary(bytes)) return content::Visit::next;
        folded.assign(bytes);
        http::fold_case_in_place(folded.data(), folded.size());
        nlohmann::ordered_json lines = nlohmann::ordered_json::array();
        bool stop = false;
        search_lines(bytes, folded, needle_, [&](LineMatch&& match) {
            if (matches_ == kSearchMatches) {
                cut_.reason = "results";
                stop = true;
                return false;
            }
            ++matches_;
            lines.push_back({{"line", match.line},
                             {"text", std::move(match.text)},
                             {"column", match.column},
                             {"length", match.length}});
            return true;
        });
        if (!lines.empty()) results_.push_back({{"path", path}, {"matches", std::move(lines)}});
        return stop ? content::Visit::stop : content::Visit::next;
    }

    const content::RootFs& fs_;
    const std::string needle_;
    std::string bytes;   // the file being searched, reused
    std::string folded;  // the same, case folded
    nlohmann::ordered_json results_ = nlohmann::ordered_json::array();
    std::uint64_t bytes_ = 0;
    std::size_t files_ = 0;
    std::size_t matches_ = 0;
    Cut cut_;
};

}  // namespace

asio::awaitable<http::Response> FileApi::search(const ContentPath& dir, std::string_view query) {
    // Every result's path starts with the folder's own.
    if (!http::is_valid_utf8(dir.path)) co_return http::plain_text(400, "Invalid path");
    const auto raw = query_parameter(query, "q");
    const auto text = raw ? http::percent_decode(*raw) : std::optional<std::string>{};
    if (raw && !text) co_return http::plain_text(400, "Invalid search text");
    if (!text || text->empty()) co_return http::plain_text(400, "Nothing to find");
    if (text->size() > kSearchTextLimit) co_return http::plain_text(400, "Search text too long");
    if (!http::is_valid_utf8(*text)) co_return http::plain_text(400, "Invalid search text");
    Searched found =
        co_await pool_.run([&] { return Search(fs_, http::folded_case(*text)).run(dir); });
    if (found.error) co_return failure_response(found.error);
    co_return json_response(std::move(found.json));
}

}  // namespace orvi::fileapi
