// The editor's file endpoints over the content directory: "/api/files"
// lists a directory as JSON, "/api/file" reads (GET) and replaces (POST) one
// file's text. Served only when the server runs with --file-api.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "content/root_fs.hpp"
#include "fileapi/query_path.hpp"
#include "http/blocking_pool.hpp"
#include "http/message.hpp"

namespace orvi::fileapi {

// A larger file is not sent to the editor (which shows files above the
// write limit read-only).
inline constexpr std::uint64_t kReadLimit = 16 * 1024 * 1024;
// A larger body is refused and nothing is written; the editor's one limit
// for editing.
inline constexpr std::size_t kWriteLimit = 8 * 1024 * 1024;

enum class Endpoint { files, file };

class FileApi {
public:
    FileApi(std::string root, http::BlockingPool& pool);

    // Each answers every failure with a status and a short plain-text reason.
    boost::asio::awaitable<http::Response> list(const ContentPath& dir);
    boost::asio::awaitable<http::Response> read(const ContentPath& file);
    boost::asio::awaitable<http::Response> write(const ContentPath& file, http::Request& req);

    // An admitted request for one of the endpoints: its path parameter, then
    // the listing, the read or the write.
    boost::asio::awaitable<http::Response> handle(Endpoint endpoint, http::Request& req);

private:
    content::RootFs fs_;
    http::BlockingPool& pool_;
};

// The plain-text answer for an errno of the file-system layer.
http::Response failure_response(int error);

}  // namespace orvi::fileapi
