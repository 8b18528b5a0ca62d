// The server's own request and response types.
//
// Handlers see only these: the connection code (connection.cpp) turns Beast's
// parser output into a Request and serialises a Response itself, so handler
// translation units never include Beast.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvi::http {

class BlockingPool;
class WebSocketHandler;

namespace asio = boost::asio;
using boost::system::error_code;

// ASCII case-insensitive comparison, as header names are compared.
bool iequals(std::string_view a, std::string_view b) noexcept;
// The text with ASCII letters in lower case, every other byte as it is.
std::string ascii_lowered(std::string_view text);
// RFC 9110 5.6.2: tchar, one character of a token (field names, codings).
bool is_token_char(unsigned char c) noexcept;

struct Field {
    std::string name;
    std::string value;
};

// Header fields in wire order. A repeated name keeps each occurrence.
class Fields {
public:
    using const_iterator = std::vector<Field>::const_iterator;

    // First field of that name, or nullptr.
    const std::string* find(std::string_view name) const noexcept;
    std::vector<std::string_view> find_all(std::string_view name) const;
    bool contains(std::string_view name) const noexcept { return find(name) != nullptr; }

    void add(std::string name, std::string value);
    // Replaces every field of that name with one field at the end.
    void set(std::string name, std::string value);
    void erase(std::string_view name) noexcept;

    const_iterator begin() const noexcept { return fields_.begin(); }
    const_iterator end() const noexcept { return fields_.end(); }
    std::size_t size() const noexcept { return fields_.size(); }
    bool empty() const noexcept { return fields_.empty(); }

private:
    std::vector<Field> fields_;
};

// The request body as a stream, read on the connection's executor.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    // Reads up to buf.size() bytes; 0 means the body has ended. On failure
    // returns 0 and sets ec.
    virtual asio::awaitable<std::size_t> read_some(std::span<char> buf, error_code& ec) = 0;
    // The announced length, when the request framed its body with Content-Length.
    virtual std::optional<std::uint64_t> content_length() const noexcept = 0;
    // True once the end of the body has been read (always true with no body).
    virtual bool done() const noexcept = 0;
};

// A body that is already at its end.
std::shared_ptr<BodyReader> empty_body_reader();

// A response body produced piece by piece (files, long listings).
class BodySource {
public:
    virtual ~BodySource() = default;
    // The next piece; an empty span ends the body. The bytes stay valid until
    // the next call. On failure sets ec; the connection is then closed.
    virtual asio::awaitable<std::span<const char>> next(error_code& ec) = 0;
};

struct StreamBody {
    std::shared_ptr<BodySource> source;   // null: no bytes (HEAD answers)
    std::optional<std::uint64_t> length;  // absent: chunked, or close-delimited for HTTP/1.0
};

// Bytes that live as long as the process (the embedded files). When fd is
// not -1 it holds the same bytes from offset 0, so a large body can go out
// with sendfile instead of being copied through the socket buffer.
struct StaticBytes {
    std::string_view bytes;
    int fd = -1;
};

// `length` bytes of an open file from `offset`, sent by the connection with
// sendfile on the blocking pool (a file read may wait for the disk). `owner`
// keeps the descriptor open until the answer is sent.
struct FileBody {
    std::shared_ptr<const void> owner;
    int fd = -1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    BlockingPool* pool = nullptr;
    // The file was opened from the kernel's caches, on a file system where
    // reading cached pages never waits: stretches found all cached go out
    // from the connection's thread, only the others from the pool.
    bool cached_send = false;
};

// Owned bytes, process-lifetime bytes, a stream, or part of a file.
using Body = std::variant<std::string, StaticBytes, StreamBody, FileBody>;

struct Request {
    std::string method;
    std::string target;     // as received: path and query, nothing decoded
    unsigned version = 11;  // 10 or 11
    Fields fields;
    std::shared_ptr<BodyReader> body = empty_body_reader();

    // The target's path, without the query.
    std::string_view path() const noexcept;
    // The text after the first '?', empty without one.
    std::string_view query() const noexcept;
};

struct Response {
    int status = 200;
    Fields fields;
    Body body;
    // Close the connection after this response (the request body may be unread).
    bool close = false;
    // The body (or, for HEAD and 304, the representation described) is a
    // file from the content directory: whoever wrote it chose its bytes, so
    // the outer layer forbids a browser to run it as a page of this origin.
    bool untrusted_content = false;
    // Set by a handler that accepts a WebSocket upgrade: the connection
    // answers 101 (with these fields) and hands the socket to it
    // (http/websocket.hpp); status and body are then unused.
    std::shared_ptr<WebSocketHandler> websocket;

    // Length of the body as it is framed, when known.
    std::optional<std::uint64_t> body_length() const noexcept;
};

// A status with Content-Type "text/plain; charset=utf-8" and the text as body.
Response plain_text(int status, std::string text);
// A status with no fields of its own and an empty body.
Response empty_response(int status);

}  // namespace orvi::http
