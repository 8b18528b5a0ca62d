// GET /api/search: the lines of the text files beneath a folder that hold a
// text (letter case folded), grouped by file, shallower files first, within
// bounds of results, bytes read and time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "content/fd.hpp"
#include "content/tree_walk.hpp"
#include "content/walk_slots.hpp"
#include "fileapi/file_api.hpp"
#include "fileapi/text_search.hpp"
#include "http/case_fold.hpp"
#include "http/message.hpp"
#include "http/utf8.hpp"

namespace orvi::fileapi {

namespace asio = boost::asio;

namespace {

struct Searched {
    int error = 0;
    std::string json;
};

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

// One file to read, in the order the walk met it, and what its search found.
struct Candidate {
    std::string path;
    std::uint64_t size = 0;
    bool read = false;  // opened and read whole
    std::vector<LineMatch> lines;
};

// Walks first (names and sizes only), then reads and searches the files on
// kSearchThreads threads of its own, each taking the next file in walk
// order, so that the disk's latency overlaps and the CPU work spreads. The
// answer is assembled in walk order afterwards: every file before the last
// one taken has been searched, so the first kSearchMatches lines are the
// same as one thread would find.
class Search {
public:
    Search(const content::RootFs& fs, std::string needle) : fs_(fs), needle_(std::move(needle)) {}

    Searched run(const ContentPath& dir) {
        Searched out;
        content::WalkEnd end;
        const content::WalkBounds bounds{kWalkMembers, kSearchTime};
        deadline_ = std::chrono::steady_clock::now() + kSearchTime;
        const auto visit = [this](const content::WalkMember& m) { return this->collect(m); };
        if ((out.error = content::walk_tree(fs_, dir.path, true, bounds, visit, end))) return out;
        const char* reason = bytes_cut_ ? "bytes" : walk_cut_reason(end, nullptr);
        {
            std::vector<std::jthread> threads;
            for (std::size_t i = 0; i < kSearchThreads; ++i)
                threads.emplace_back([this] { this->work(); });
        }
        if (timed_out_) reason = "time";
        out.json = answer(reason);
        return out;
    }

private:
    content::Visit collect(const content::WalkMember& m) {
        // Only what the listing shows: folders and regular files with UTF-8 names.
        if (!http::is_valid_utf8(m.name)) return content::Visit::next;
        if (S_ISDIR(m.st.st_mode)) return content::Visit::descend;
        if (!S_ISREG(m.st.st_mode) || m.st.st_size == 0) return content::Visit::next;
        const auto size = static_cast<std::uint64_t>(m.st.st_size);
        if (size > kSearchFileLimit) return content::Visit::next;
        if (planned_bytes_ + size > kSearchBytes) {
            bytes_cut_ = true;
            return content::Visit::stop;
        }
        planned_bytes_ += size;
        files_.push_back({ContentPath{std::string(m.dir)}.child(m.name), size, false, {}});
        return content::Visit::next;
    }

    void work() {
        std::string bytes;   // the file being searched, reused
        std::string folded;  // the same, case folded
        for (;;) {
            if (found_.load() >= kSearchMatches) return;
            const std::size_t i = next_.fetch_add(1);
            if (i >= files_.size()) return;
            if (std::chrono::steady_clock::now() >= deadline_) {
                timed_out_ = true;
                next_.store(files_.size());
                return;
            }
            search_file(files_[i], bytes, folded);
        }
    }

    void search_file(Candidate& file, std::string& bytes, std::string& folded) {
        content::Fd fd;
        if (fs_.open("/" + file.path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0, fd) != 0)
            return;
        struct stat st;
        // What was opened, not what was listed: it may have changed between.
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) > file.size)
            return;
        if (!read_whole(fd.get(), static_cast<std::size_t>(st.st_size), bytes)) return;
        file.read = true;
        file.size = bytes.size();
        if (looks_binary(bytes)) return;
        folded.assign(bytes);
        http::fold_case_in_place(folded.data(), folded.size());
        search_lines(bytes, folded, needle_, [&](LineMatch&& match) {
            file.lines.push_back(std::move(match));
            // One more than fit tells that the answer is cut.
            return file.lines.size() <= kSearchMatches;
        });
        found_ += file.lines.size();
    }

    std::string answer(const char* reason) {
        nlohmann::ordered_json results = nlohmann::ordered_json::array();
        std::uint64_t bytes = 0;
        std::size_t files = 0;
        std::size_t matches = 0;
        const std::size_t taken = std::min(next_.load(), files_.size());
        for (std::size_t i = 0; i < taken; ++i) {
            Candidate& file = files_[i];
            if (!file.read) continue;
            ++files;
            bytes += file.size;
            if (file.lines.empty()) continue;
            nlohmann::ordered_json lines = nlohmann::ordered_json::array();
            for (LineMatch& m : file.lines) {
                if (matches == kSearchMatches) {
                    reason = "results";
                    break;
                }
                ++matches;
                lines.push_back({{"line", m.line},
                                 {"text", std::move(m.text)},
                                 {"column", m.column},
                                 {"length", m.length},
                                 {"offset", m.offset}});
            }
            if (!lines.empty())
                results.push_back({{"path", file.path}, {"matches", std::move(lines)}});
            if (reason && std::string_view(reason) == "results") break;
        }
        // Files left unread because enough was found.
        if (!reason && taken < files_.size()) reason = "results";
        nlohmann::ordered_json answer;
        answer["results"] = std::move(results);
        answer["files_searched"] = files;
        answer["bytes_read"] = bytes;
        answer["matches"] = matches;
        answer["cut"] = reason != nullptr;
        if (reason)
            answer["cut_reason"] = reason;
        else
            answer["cut_reason"] = nullptr;
        // A line of a file that is not UTF-8 (Latin-1) is shown with
        // U+FFFD for what cannot be read.
        return answer.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }

    const content::RootFs& fs_;
    const std::string needle_;
    std::vector<Candidate> files_;
    std::uint64_t planned_bytes_ = 0;
    bool bytes_cut_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> found_{0};
    std::atomic<bool> timed_out_{false};
};

}  // namespace

asio::awaitable<http::Response> FileApi::search(const ContentPath& dir, std::string_view query) {
    // Every result's path starts with the folder's own.
    if (!http::is_valid_utf8(dir.path)) co_return http::plain_text(400, "Invalid path");
    SearchText text = search_text(query, kSearchTextLimit);
    if (text.refusal) co_return std::move(*text.refusal);
    // The lines shown are compared as UTF-8.
    if (!http::is_valid_utf8(text.text)) co_return http::plain_text(400, "Invalid search text");
    // A search walks a whole tree, as a find does: it takes one of the places.
    const auto slot = content::WalkSlot::try_take();
    if (!slot) co_return walks_busy_response();
    Searched found =
        co_await pool_.run([&] { return Search(fs_, http::folded_case(text.text)).run(dir); });
    if (found.error) co_return failure_response(found.error);
    co_return json_response(std::move(found.json));
}

}  // namespace orvi::fileapi
