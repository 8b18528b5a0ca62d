// Turning failures into WebDAV error responses: one place maps every errno
// to its status, and one builds the empty error answer.
#pragma once

#include <string_view>

#include "http/message.hpp"

namespace orvi::webdav {

// How an errno from the file system layer is answered.
struct ErrnoStatus {
    int status;
    // Failures other than "not found", "forbidden" and "already exists" also
    // close the connection.
    bool close;
};
ErrnoStatus status_for_errno(int error) noexcept;

// The client facts an error answer depends on.
struct ErrorContext {
    bool microsoft_client = false;  // User-Agent contains "Microsoft"
};
ErrorContext error_context(const http::Request& req);

// Empty body with Content-Length 0; "connection: close" when close is set;
// the four cache-suppressing fields on a 404 for a Microsoft client.
http::Response error_response(int status, const ErrorContext& ctx, bool close = false);
http::Response errno_response(int error, const ErrorContext& ctx);

}  // namespace orvi::webdav
