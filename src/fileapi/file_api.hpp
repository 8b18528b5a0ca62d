// The editor's file endpoints over the content directory: "/api/files"
// lists a directory as JSON, "/api/file" reads (GET) and replaces (POST) one
// file's text, and the file browser's actions: info, delete, move, mkdir,
// upload, download, find by name and search inside files. Served only
// when the server runs with --file-api.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "content/readable_file.hpp"
#include "content/root_fs.hpp"
#include "content/tree_walk.hpp"
#include "fileapi/query_path.hpp"
#include "http/blocking_pool.hpp"
#include "http/message.hpp"
#include "locks/lock_table.hpp"

namespace orvi::fileapi {

// A larger file is not sent to the editor (which shows files above the
// write limit read-only).
inline constexpr std::uint64_t kReadLimit = 16 * 1024 * 1024;
// A larger body is refused and nothing is written; the editor's one limit
// for editing.
inline constexpr std::size_t kWriteLimit = 8 * 1024 * 1024;
// Files up to this size are read in the hop that opens them; larger ones go
// out with sendfile.
inline constexpr std::uint64_t kReadInline = 64 * 1024;
// A larger upload is refused and leaves nothing behind.
inline constexpr std::uint64_t kUploadLimit = std::uint64_t{512} * 1024 * 1024;

// The bounds of a walk through a tree (counting a folder's members, finding
// by name), so one request cannot occupy a pool thread for long.
inline constexpr std::size_t kWalkMembers = 100'000;
inline constexpr std::chrono::seconds kWalkTime{2};
inline constexpr std::size_t kFindResults = 200;
// A name has at most 255 bytes, so a longer text matches nothing.
inline constexpr std::size_t kFindTextLimit = 255;

// Searching inside files: a larger file is passed over, and the search
// ends (saying so) after this many bytes read, matching lines or this time.
inline constexpr std::uint64_t kSearchFileLimit = 16 * 1024 * 1024;
inline constexpr std::uint64_t kSearchBytes = 512 * 1024 * 1024;
inline constexpr std::size_t kSearchMatches = 1000;
inline constexpr std::chrono::seconds kSearchTime{5};
inline constexpr std::size_t kSearchTextLimit = 1024;
// Threads of its own a search reads and searches files on (each holds two
// buffers of at most kSearchFileLimit).
inline constexpr std::size_t kSearchThreads = 4;

enum class Endpoint { files, file, info, remove, move, mkdir, upload, download, find, search };

class FileApi {
public:
    // With `locks`, changes to what a WebDAV lock covers are refused (423).
    // `durability`: whether changes are synced before they are answered.
    FileApi(std::string root, http::BlockingPool& pool,
            std::shared_ptr<locks::LockTable> locks = nullptr,
            content::Durability durability = content::Durability());

    // Each answers every failure with a status and a short plain-text reason.
    boost::asio::awaitable<http::Response> list(const ContentPath& dir);
    boost::asio::awaitable<http::Response> read(const ContentPath& file);
    boost::asio::awaitable<http::Response> write(const ContentPath& file, http::Request& req);
    boost::asio::awaitable<http::Response> info(const ContentPath& path);
    boost::asio::awaitable<http::Response> remove(const ContentPath& path);
    boost::asio::awaitable<http::Response> move(const ContentPath& from, const ContentPath& to,
                                                bool replace);
    boost::asio::awaitable<http::Response> make_dir(const ContentPath& path);
    boost::asio::awaitable<http::Response> upload(const ContentPath& file, bool replace,
                                                  http::Request& req);
    boost::asio::awaitable<http::Response> download(const ContentPath& file, bool head);
    boost::asio::awaitable<http::Response> find(const ContentPath& dir, std::string_view query);
    boost::asio::awaitable<http::Response> search(const ContentPath& dir, std::string_view query);

    // An admitted request for one of the endpoints: its parameters, then the
    // endpoint's work.
    boost::asio::awaitable<http::Response> handle(Endpoint endpoint, http::Request& req);
    // Whether the request's path names one of the server's own temporary
    // files, which are not there for the page (answered 404 before handle).
    boost::asio::awaitable<bool> names_temporary(const http::Request& req);

private:
    // A file opened to be sent, first without waiting for the disk, else on
    // the pool; `read_limit` as content::open_readable takes it.
    boost::asio::awaitable<content::ReadableFile> open_to_send(
        const std::string& rel, std::optional<std::uint64_t> read_limit);

    // 423 with who holds the lock and until when, when a lock covers `path`
    // (or, with `subtree`, anything beneath it).
    std::optional<http::Response> locked(const ContentPath& path, bool subtree) const;

    content::RootFs fs_;
    http::BlockingPool& pool_;
    std::shared_ptr<locks::LockTable> locks_;
};

// "Locked by OWNER until HH:MM — another program is editing this file".
std::string locked_reason(const locks::Lock& lock);

// The plain-text answer for an errno of the file-system layer.
http::Response failure_response(int error);
// 503 with Retry-After: every place for a walk of a whole tree is taken.
http::Response walks_busy_response();

// What an endpoint's work on the pool reports beside its result: an errno of
// the file-system layer, or a refusal of the endpoint's own with its reason.
struct Outcome {
    int error = 0;
    int status = 0;  // a refusal when not 0
    const char* reason = "";

    bool failed() const noexcept { return error || status; }
};

// A T (an Outcome with an endpoint's result beside it) that refuses.
template <typename T>
T refused(int status, const char* reason) {
    T out;
    out.status = status;
    out.reason = reason;
    return out;
}

// The answer to a failed outcome: its refusal, else its errno's.
http::Response failure_response(const Outcome& outcome);
// The "q" parameter of find and search, decoded, of 1 to `limit` bytes; or
// the refusal to answer instead (400 with its reason).
struct SearchText {
    std::string text;
    std::optional<http::Response> refusal;
};
SearchText search_text(std::string_view query, std::size_t limit);

// Why a bounded walk's answer is cut, as its "cut_reason" says: "entries",
// "time", `stopped` when the visitor stopped it (its own bound), or null
// for a complete walk.
const char* walk_cut_reason(content::WalkEnd end, const char* stopped);

// A 200 answer carrying a JSON document.
http::Response json_response(std::string json);

}  // namespace orvi::fileapi
