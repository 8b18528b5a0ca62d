/*
 * Checks how failures become WebDAV responses, from an errno to a status and on to the finished
 * response. The first two tests take the inputs one by one: the status and close flag for an
 * errno, and whether the User-Agent marks a Microsoft client. The last one builds responses from
 * both and compares status, fields, close flag and body.
 */
#include "webdav/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace orvi::webdav {
namespace {

TEST(StatusForErrno, Table) {
    struct Case {
        int error;
        int status;
        bool close;
    };
    // The 403, 404 and 405 rows keep the connection open, the others close it. Zero and EINVAL get
    // the same 500 as EIO.
    const std::vector<Case> cases = {
        {ENOENT, 404, false},   {ENOTDIR, 404, false},   {EACCES, 403, false},
        {EPERM, 403, false},    {EXDEV, 403, false},     {EROFS, 403, false},
        {EEXIST, 405, false},   {ENOTEMPTY, 405, false}, {ENOSPC, 507, true},
        {EDQUOT, 507, true},    {ELOOP, 508, true},      {ENAMETOOLONG, 414, true},
        {EFBIG, 413, true},     {ENOSYS, 501, true},     {EOPNOTSUPP, 501, true},
        {ETIMEDOUT, 504, true}, {EIO, 500, true},        {EINVAL, 500, true},
        {EMFILE, 503, true},    {ENFILE, 503, true},     {0, 500, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ErrnoStatus s = status_for_errno(c.error);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.close, c.close);
    }
}

TEST(ErrorContext, MicrosoftIsACaseSensitiveSubstringOfUserAgent) {
    struct Case {
        const char* agent;  // null: no User-Agent
        bool microsoft;
    };
    // The curl row matches in the middle of the value, and the lower-case row fails on its first
    // letter alone.
    const std::vector<Case> cases = {
        {"Microsoft-WebDAV-MiniRedir/10.0.19045", true},
        {"Microsoft Office Word 2014", true},
        {"curl/8.0 (Microsoft)", true},
        {"microsoft-webdav", false},
        {"davfs2/1.7", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.agent ? c.agent : "(none)");
        http::Request req;
        // For null the field is left out altogether, which is not the same as sending it empty.
        if (c.agent) req.fields.add("User-Agent", c.agent);
        EXPECT_EQ(error_context(req).microsoft_client, c.microsoft);
    }
}

// Flattens the fields into name and value pairs in their order, so one comparison catches a
// missing, extra, reordered or differently spelled field.
std::vector<std::pair<std::string, std::string>> fields_of(const http::Response& res) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : res.fields) out.emplace_back(f.name, f.value);
    return out;
}

TEST(ErrorResponse, EmptyBodyAndOnlyTheFieldsItNeeds) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Expected only where a 404 meets a Microsoft client. The 403 and 405 rows for the same client
    // expect no fields at all.
    const Fields no_cache = {{"Cache-Control", "no-store, no-cache, must-revalidate"},
                             {"Pragma", "no-cache"},
                             {"Expires", "0"},
                             {"Vary", "*"}};
    const ErrorContext microsoft{true}, other{false};
    struct Case {
        const char* name;
        http::Response res;
        int status;
        Fields fields;
        bool close;
    };
    // The closing_500 row asks for the close through the third argument. In errno_no_space nobody
    // asks: the close comes with the errno, as in the table above, and brings the connection field
    // with it.
    const std::vector<Case> cases = {
        {"plain_404", error_response(404, other), 404, {}, false},
        {"microsoft_404", error_response(404, microsoft), 404, no_cache, false},
        {"microsoft_403", error_response(403, microsoft), 403, {}, false},
        {"microsoft_405", error_response(405, microsoft), 405, {}, false},
        {"closing_500", error_response(500, other, true), 500, {{"connection", "close"}}, true},
        {"errno_not_found", errno_response(ENOENT, microsoft), 404, no_cache, false},
        {"errno_exists", errno_response(EEXIST, other), 405, {}, false},
        {"errno_no_space", errno_response(ENOSPC, other), 507, {{"connection", "close"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.res.status, c.status);
        EXPECT_EQ(fields_of(c.res), c.fields);
        EXPECT_EQ(c.res.close, c.close);
        // Stops the test before std::get, which would throw if the body held another alternative.
        ASSERT_TRUE(std::holds_alternative<std::string>(c.res.body));
        EXPECT_EQ(std::get<std::string>(c.res.body), "");
    }
}

}  // namespace
}  // namespace orvi::webdav
