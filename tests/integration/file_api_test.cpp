// The editor's file endpoints over a real socket: listing, reading and
// replacing files beneath the content root, the limits, who is let in, and
// paths that try to leave the root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "support/open_descriptors.hpp"
#include "support/scoped_umask.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

const std::pair<std::string, std::string> kGood{"Authorization", "Basic YWxpY2U6c2VjcmV0MQ=="};
const std::pair<std::string, std::string> kWrong{"Authorization", "Basic YWxpY2U6d3Jvbmc="};

void make_unix_socket(const fs::path& p) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(p.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, p.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

class FileEndpoints : public FileApiFixture {
protected:
    FileEndpoints() : FileApiFixture("orvi-file-api") {}

    // What a browser showing the server's own page sends as Origin.
    std::string origin() const { return "http://" + host(); }
    RawResponse list(std::string_view query, Headers fields = {}) {
        return send("GET", "/api/files" + std::string(query), std::move(fields));
    }
    RawResponse get(std::string_view query, Headers fields = {}) {
        return send("GET", "/api/file" + std::string(query), std::move(fields));
    }
    RawResponse post(std::string_view query, std::string_view body, Headers fields = {}) {
        return send("POST", "/api/file" + std::string(query), std::move(fields), body);
    }
};

// The one user "alice" with password "secret1"; guests too when `guest`.
FileApiAccess alice(bool guest = false) {
    FileApiAccess access;
    access.guest = guest;
    access.user = "alice";
    access.password = "secret1";
    return access;
}

FileApiAccess from_address(FileApiAccess access, std::string address) {
    access.allow = {std::move(address)};
    return access;
}

void expect_reason(const RawResponse& r, int status, std::string_view reason) {
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.body, reason);
    EXPECT_EQ(r.field("content-type"), kPlainText);
}

// Request fields under a name for the trace.
struct NamedFields {
    const char* name;
    Headers fields;
};

// A query and the answer that refuses it.
struct Refusal {
    const char* query;
    int status;
    const char* reason;
};

// Each query, sent by `request`, gets its refusal, which no cache may keep.
template <class Request>
void expect_refusals(std::initializer_list<Refusal> cases, Request request) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.query);
        RawResponse r = request(c.query);
        expect_reason(r, c.status, c.reason);
        EXPECT_EQ(r.field("cache-control"), "no-store");
    }
}

// --- GET /api/files ---

// A listing without its entries' modification times, which the tests that
// compare names and sizes do not set.
json without_times(json listing) {
    for (json& entry : listing) {
        EXPECT_TRUE(entry.contains("modified")) << entry;
        entry.erase("modified");
    }
    return listing;
}

TEST_F(FileEndpoints, ListingCarriesEachEntrysModificationTime) {
    write_file(root() / "old.md", "x");
    fs::create_directory(root() / "dir");
    write_file(root() / "target.md", "y");
    fs::create_symlink("target.md", root() / "link.md");
    const auto set_time = [&](const char* name, std::time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root() / name).c_str(), times, 0), 0);
    };
    set_time("old.md", 1'000'000'000);
    set_time("dir", 1'700'000'000);
    set_time("target.md", 1'600'000'000);
    json modified = json::object();
    for (const json& entry : json::parse(list("").body))
        modified[entry["name"]] = entry["modified"];
    // A link shows what it leads to.
    EXPECT_EQ(modified, json::parse(R"({"dir": 1700000000, "link.md": 1600000000,
                                        "old.md": 1000000000, "target.md": 1600000000})"));
}

TEST_F(FileEndpoints, ListingHasDirectoriesFirstThenFilesEachByName) {
    write_file(root() / "b.md", "12345");
    write_file(root() / "B.md", "");
    write_file(root() / "a b+c.txt", "xy");
    fs::create_directory(root() / "zeta");
    fs::create_directory(root() / "Alpha");
    fs::create_directory(root() / "m");

    const json expected = json::parse(R"([
        {"name": "Alpha", "path": "Alpha", "is_dir": true, "size": null},
        {"name": "m", "path": "m", "is_dir": true, "size": null},
        {"name": "zeta", "path": "zeta", "is_dir": true, "size": null},
        {"name": "B.md", "path": "B.md", "is_dir": false, "size": 0},
        {"name": "a b+c.txt", "path": "a b+c.txt", "is_dir": false, "size": 2},
        {"name": "b.md", "path": "b.md", "is_dir": false, "size": 5}
    ])");
    for (const char* query : {"", "?path=", "?path=%2F", "?other=1"}) {
        SCOPED_TRACE(query);
        RawResponse r = list(query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.field("content-type"), "application/json");
        EXPECT_EQ(r.field("cache-control"), "no-store");
        EXPECT_EQ(without_times(json::parse(r.body)), expected);
    }
}

TEST_F(FileEndpoints, NestedListingNamesPathsFromTheRoot) {
    fs::create_directories(root() / "docs" / "2024" / "q1");
    write_file(root() / "docs" / "2024" / "plan.md", "plan");
    const json expected = json::parse(R"([
        {"name": "q1", "path": "docs/2024/q1", "is_dir": true, "size": null},
        {"name": "plan.md", "path": "docs/2024/plan.md", "is_dir": false, "size": 4}
    ])");
    for (const char* query : {"?path=docs/2024", "?path=docs%2F2024/", "?path=/docs//./2024"}) {
        SCOPED_TRACE(query);
        RawResponse r = list(query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(without_times(json::parse(r.body)), expected);
    }
    EXPECT_EQ(json::parse(list("?path=docs/2024/q1").body), json::array());
}

TEST_F(FileEndpoints, ListingShowsOnlyWhatCanBeOpened) {
    TempDir outside{"orvi-file-api-outside"};
    write_file(outside.path() / "secret.txt", "secret");
    write_file(root() / "real.txt", "real");
    fs::create_directory(root() / "dir");
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
    make_unix_socket(root() / "sock");
    // Links that stay inside are followed and show what they lead to.
    fs::create_symlink("real.txt", root() / "link-to-file");
    fs::create_symlink("dir", root() / "link-to-dir");
    // Links that lead out or nowhere are no entries.
    fs::create_symlink(outside.path(), root() / "out-dir");
    fs::create_symlink(outside.path() / "secret.txt", root() / "out-file");
    fs::create_symlink("../" + outside.path().filename().string() + "/secret.txt",
                       root() / "out-relative");
    fs::create_symlink("missing", root() / "dangling");
    // A name that cannot travel in JSON.
    write_file(root() / "bad\xff.txt", "x");

    RawResponse r = list("");
    ASSERT_EQ(r.status, 200);
    const json expected = json::parse(R"([
        {"name": "dir", "path": "dir", "is_dir": true, "size": null},
        {"name": "link-to-dir", "path": "link-to-dir", "is_dir": true, "size": null},
        {"name": "link-to-file", "path": "link-to-file", "is_dir": false, "size": 4},
        {"name": "real.txt", "path": "real.txt", "is_dir": false, "size": 4}
    ])");
    EXPECT_EQ(without_times(json::parse(r.body)), expected);
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
}

TEST_F(FileEndpoints, DirectoryWhosePathIsNotUtf8IsNotListed) {
    // Its entries' paths could not travel in JSON; the file itself can be read.
    fs::create_directory(root() / "caf\xff");
    write_file(root() / "caf\xff" / "a.md", "a");
    fs::create_directory(root() / "caf\xff" / "empty");
    for (const char* query : {"?path=caf%FF", "?path=caf%FF/empty"}) {
        SCOPED_TRACE(query);
        expect_reason(list(query), 400, "Invalid path");
    }
    EXPECT_EQ(get("?path=caf%FF/a.md").body, "a");
}

TEST_F(FileEndpoints, ListingRefusals) {
    write_file(root() / "file.txt", "x");
    fs::create_directory(root() / "dir");
    expect_refusals(
        {
            {"?path=missing", 404, "Not found"},
            {"?path=dir/missing", 404, "Not found"},
            {"?path=file.txt", 400, "Not a directory"},
            {"?path=file.txt/x", 400, "Not a directory"},
        },
        [&](const char* query) { return list(query); });
}

// --- GET /api/file ---

TEST_F(FileEndpoints, ReadSendsTheBytesExactly) {
    const std::string small = std::string("line 1\r\nline 2\n\0tail \xff", 23);
    const std::string large = random_bytes(200 * 1024, 1);  // beyond the inline read
    write_file(root() / "small.md", small);
    write_file(root() / "empty.md", "");
    fs::create_directories(root() / "a" / "b");
    write_file(root() / "a" / "b" / "large.bin", large);
    fs::create_symlink("a/b/large.bin", root() / "link.bin");
    const struct {
        const char* query;
        const std::string& bytes;
    } cases[] = {
        {"?path=small.md", small},      {"?path=empty.md", ""},
        {"?path=a/b/large.bin", large}, {"?path=a%2Fb%2Flarge.bin", large},
        {"?path=link.bin", large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        RawResponse r = get(c.query);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.field("content-type"), kPlainText);
        EXPECT_EQ(r.field("content-length"), std::to_string(c.bytes.size()));
        EXPECT_EQ(r.field("cache-control"), "no-store");
        EXPECT_EQ(r.body.size(), c.bytes.size());
        EXPECT_TRUE(r.body == c.bytes);
    }
}

TEST_F(FileEndpoints, HeadSendsNoBytesOfTheFile) {
    write_file(root() / "small.md", "small");
    write_file(root() / "large.bin", random_bytes(200 * 1024, 2));
    for (const char* name : {"small.md", "large.bin"}) {
        SCOPED_TRACE(name);
        // On one connection: body bytes after the HEAD answer would spoil the next one.
        const std::string target = std::string("/api/file?path=") + name;
        Client c = connect();
        c.send(make_request("HEAD", target, {{"Host", host()}}) +
               make_request("GET", target, {{"Host", host()}}));
        RawResponse head = c.read_response(true);
        RawResponse get = c.read_response();
        EXPECT_EQ(head.status, 200);
        EXPECT_EQ(head.body, "");
        EXPECT_EQ(head.field("content-length"), std::to_string(fs::file_size(root() / name)));
        EXPECT_EQ(get.status, 200);
        EXPECT_TRUE(get.body == read_file(root() / name));
    }
}

TEST_F(FileEndpoints, ReadRefusals) {
    fs::create_directory(root() / "dir");
    write_file(root() / "file.txt", "x");
    ASSERT_EQ(::mkfifo((root() / "pipe").c_str(), 0600), 0);
    expect_refusals(
        {
            {"?path=missing.md", 404, "Not found"},
            {"?path=nodir/missing.md", 404, "Not found"},
            {"?path=dir", 400, "Not a file"},
            {"", 400, "Not a file"},
            // Refused without opening it, so the answer does not wait for a writer.
            {"?path=pipe", 400, "Not a file"},
        },
        [&](const char* query) { return get(query); });
}

TEST_F(FileEndpoints, ReadLimitIsSixteenMebibytes) {
    // Sparse: the size is what counts.
    for (const char* name : {"at-limit.bin", "over-limit.bin"}) write_file(root() / name, "");
    fs::resize_file(root() / "at-limit.bin", 16 * kMiB);
    fs::resize_file(root() / "over-limit.bin", 16 * kMiB + 1);

    RawResponse at = get("?path=at-limit.bin");
    EXPECT_EQ(at.status, 200);
    EXPECT_EQ(at.body.size(), 16 * kMiB);
    expect_reason(get("?path=over-limit.bin"), 413, "File too large");
}

// --- POST /api/file ---

TEST_F(FileEndpoints, WriteCreatesThenSaves) {
    ScopedUmask mask(0);
    RawResponse r = post("?path=notes/2024/new.md", "# first");
    expect_reason(r, 201, "Created");
    EXPECT_EQ(r.field("cache-control"), "no-store");
    EXPECT_EQ(read_file(root() / "notes" / "2024" / "new.md"), "# first");
    EXPECT_EQ(mode_of(root() / "notes" / "2024" / "new.md"), 0600u);
    EXPECT_EQ(mode_of(root() / "notes"), 0700u);
    EXPECT_EQ(mode_of(root() / "notes" / "2024"), 0700u);

    expect_reason(post("?path=notes/2024/new.md", "# second, longer than the first"), 200, "Saved");
    EXPECT_EQ(read_file(root() / "notes" / "2024" / "new.md"), "# second, longer than the first");
    EXPECT_EQ(get("?path=notes/2024/new.md").body, "# second, longer than the first");
    expect_reason(post("?path=notes/2024/new.md", ""), 200, "Saved");
    EXPECT_EQ(read_file(root() / "notes" / "2024" / "new.md"), "");
    // No temporary file is left beside it.
    EXPECT_EQ(names_in(root() / "notes" / "2024"), std::vector<std::string>{"new.md"});

    // The name arrives decoded, "+" as it is.
    expect_reason(post("?path=a%20b+c.md", "x"), 201, "Created");
    EXPECT_EQ(read_file(root() / "a b+c.md"), "x");
}

TEST_F(FileEndpoints, ReplacedFileKeepsItsMode) {
    // The umask would strip the group bits from a file made afresh.
    ScopedUmask mask(077);
    write_file(root() / "shared.md", "old");
    ASSERT_EQ(::chmod((root() / "shared.md").c_str(), 0640), 0);
    expect_reason(post("?path=shared.md", "new"), 200, "Saved");
    EXPECT_EQ(read_file(root() / "shared.md"), "new");
    EXPECT_EQ(mode_of(root() / "shared.md"), 0640u);
}

TEST_F(FileEndpoints, WriteOntoALinkInsideReplacesTheLink) {
    ScopedUmask mask(0);
    write_file(root() / "target.md", "target");
    ASSERT_EQ(::chmod((root() / "target.md").c_str(), 0640), 0);
    fs::create_symlink("target.md", root() / "link.md");
    fs::create_symlink("missing.md", root() / "dangling.md");

    // The new file takes the mode of what the link led to; that file stays.
    expect_reason(post("?path=link.md", "via link"), 200, "Saved");
    EXPECT_FALSE(fs::is_symlink(root() / "link.md"));
    EXPECT_EQ(read_file(root() / "link.md"), "via link");
    EXPECT_EQ(mode_of(root() / "link.md"), 0640u);
    EXPECT_EQ(read_file(root() / "target.md"), "target");

    // A link that leads nowhere gives way to a new file.
    expect_reason(post("?path=dangling.md", "fresh"), 201, "Created");
    EXPECT_FALSE(fs::is_symlink(root() / "dangling.md"));
    EXPECT_EQ(read_file(root() / "dangling.md"), "fresh");
    EXPECT_EQ(mode_of(root() / "dangling.md"), 0600u);
    EXPECT_EQ(names_in(root()), (std::vector<std::string>{"dangling.md", "link.md", "target.md"}));
}

TEST_F(FileEndpoints, WriteLimitIsEightMebibytes) {
    const std::string at_limit = random_bytes(8 * kMiB, 3);
    const std::string over_limit = at_limit + "x";
    const struct {
        const char* name;
        const std::string& body;
        bool chunked;
        int status;
    } cases[] = {
        {"at_limit_with_length", at_limit, false, 200},
        {"over_limit_with_length", over_limit, false, 413},
        {"at_limit_chunked", at_limit, true, 200},
        {"over_limit_chunked", over_limit, true, 413},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(root() / "doc.md", "old contents");
        const std::string query = "?path=doc.md";
        RawResponse r = c.chunked
                            ? post(query, chunked_body(c.body), {{"Transfer-Encoding", "chunked"}})
                            : post(query, c.body);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 413) {
            expect_reason(r, 413, "File too large");
            EXPECT_EQ(read_file(root() / "doc.md"), "old contents");
        } else {
            EXPECT_TRUE(read_file(root() / "doc.md") == c.body);
        }
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
    }
    // Not even the directories above a new file are made.
    EXPECT_EQ(post("?path=new/dir/doc.md", over_limit).status, 413);
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
}

TEST_F(FileEndpoints, InterruptedUploadChangesNothing) {
    write_file(root() / "doc.md", "old contents");
    for (const char* query : {"?path=doc.md", "?path=new/dir/doc.md"}) {
        SCOPED_TRACE(query);
        const int sockets = open_descriptors("socket:");
        {
            Client c = connect();
            c.send(make_request("POST", std::string("/api/file") + query,
                                {{"Host", host()}, {"Content-Length", "1000"}}) +
                   "0123456789");
            // The client's end and the server's: the connection is accepted.
            ASSERT_EQ(await_descriptors("socket:", sockets + 2), sockets + 2);
        }  // closed with 990 bytes still due
        // The server lets go of the connection once it notices.
        EXPECT_EQ(await_descriptors("socket:", sockets), sockets);
        EXPECT_EQ(read_file(root() / "doc.md"), "old contents");
        EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
    }
    EXPECT_EQ(get("?path=doc.md").body, "old contents");
}

TEST_F(FileEndpoints, WriteRefusals) {
    TempDir outside{"orvi-file-api-outside"};
    write_file(outside.path() / "secret.txt", "secret");
    fs::create_directory(root() / "dir");
    write_file(root() / "file.txt", "keep");
    fs::create_symlink(outside.path(), root() / "out-dir");
    fs::create_symlink(outside.path() / "secret.txt", root() / "out-file");
    fs::create_symlink(outside.path() / "new.txt", root() / "out-dangling");
    expect_refusals(
        {
            {"?path=dir", 400, "Not a file"},
            {"?path=dir/", 400, "Not a file"},
            {"", 400, "Not a file"},
            {"?path=file.txt/x.md", 400, "Not a directory"},
            // Through a link that leads out, whether it names the file or a directory above.
            {"?path=out-file", 400, "Invalid path"},
            {"?path=out-dangling", 400, "Invalid path"},
            {"?path=out-dir/secret.txt", 400, "Invalid path"},
            {"?path=out-dir/new.md", 400, "Invalid path"},
            {"?path=out-dir/deeper/new.md", 400, "Invalid path"},
        },
        [&](const char* query) { return post(query, "overwritten"); });
    EXPECT_EQ(names_in(root()),
              (std::vector<std::string>{"dir", "file.txt", "out-dangling", "out-dir", "out-file"}));
    EXPECT_TRUE(fs::is_empty(root() / "dir"));
    EXPECT_EQ(read_file(root() / "file.txt"), "keep");
    EXPECT_TRUE(fs::is_symlink(root() / "out-file"));
    EXPECT_TRUE(fs::is_symlink(root() / "out-dangling"));
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(read_file(outside.path() / "secret.txt"), "secret");
}

// --- Routes ---

TEST_F(FileEndpoints, OtherMethodsGet405WithTheAllowedOnes) {
    const struct {
        const char* method;
        const char* target;
        const char* allow;
    } cases[] = {
        {"POST", "/api/files", "GET,HEAD"},
        {"PUT", "/api/files?path=x", "GET,HEAD"},
        {"DELETE", "/api/files", "GET,HEAD"},
        {"PUT", "/api/file?path=x.md", "GET,HEAD,POST"},
        {"DELETE", "/api/file?path=x.md", "GET,HEAD,POST"},
        {"PATCH", "/api/file?path=x.md", "GET,HEAD,POST"},
        {"PROPFIND", "/api/file?path=x.md", "GET,HEAD,POST"},
        {"MKCOL", "/api/file?path=x.md", "GET,HEAD,POST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse r = send(c.method, c.target, {}, "body");
        EXPECT_EQ(r.status, 405);
        EXPECT_EQ(r.field("allow"), c.allow);
    }
    EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(FileEndpoints, WithoutTheFlagThePathsAreNotFound) {
    server_ = start_guest_dav_server(root(), pool_);
    write_file(root() / "a.md", "a");
    const struct {
        const char* method;
        const char* target;
    } cases[] = {
        {"GET", "/api/files"},
        {"GET", "/api/files?path="},
        {"GET", "/api/file?path=a.md"},
        {"POST", "/api/file?path=new.md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        expect_reason(send(c.method, c.target, {}, "written"), 404, "Not found");
    }
    EXPECT_EQ(names_in(root()), std::vector<std::string>{"a.md"});
    EXPECT_EQ(read_file(root() / "a.md"), "a");
}

// --- Who is let in ---

TEST_F(FileEndpoints, AllowListComesFirst) {
    write_file(root() / "a.md", "a");
    for (bool guest : {false, true}) {
        SCOPED_TRACE(guest);
        start(from_address(alice(guest), "127.0.0.2"));
        expect_reason(list("", {kGood}), 403, "Access denied");
        expect_reason(get("?path=a.md", {kGood}), 403, "Access denied");
        expect_reason(post("?path=a.md", "changed", {kGood}), 403, "Access denied");
    }
    EXPECT_EQ(read_file(root() / "a.md"), "a");
    // An address on the list is let through.
    start(from_address({}, "127.0.0.1"));
    EXPECT_EQ(get("?path=a.md").status, 200);
}

TEST_F(FileEndpoints, CredentialsUnlessGuest) {
    write_file(root() / "a.md", "a");
    start(alice());
    const Headers refused[] = {
        {},
        {kWrong},
        {{"Authorization", "Basic Ym9iOnNlY3JldDE="}},  // bob:secret1
        {{"Authorization", "Bearer secret1"}},
    };
    for (const Headers& fields : refused) {
        SCOPED_TRACE(fields.empty() ? "none" : fields.front().second);
        for (const RawResponse& r :
             {list("", fields), get("?path=a.md", fields), post("?path=a.md", "changed", fields)}) {
            EXPECT_EQ(r.status, 401);
            EXPECT_EQ(r.body, "Unauthorized");
            EXPECT_EQ(r.field("www-authenticate"), "Basic realm=\"WebDAV\", charset=\"UTF-8\"");
        }
    }
    EXPECT_EQ(read_file(root() / "a.md"), "a");

    EXPECT_EQ(list("", {kGood}).status, 200);
    EXPECT_EQ(get("?path=a.md", {kGood}).body, "a");
    EXPECT_EQ(post("?path=a.md", "changed", {kGood}).status, 200);
    EXPECT_EQ(read_file(root() / "a.md"), "changed");

    // A guest server asks for nothing and looks at nothing.
    start(alice(true));
    for (const Headers& fields : {Headers{}, Headers{kWrong}}) {
        RawResponse r = get("?path=a.md", fields);
        EXPECT_EQ(r.status, 200);
        EXPECT_FALSE(r.field("www-authenticate"));
    }
}

TEST_F(FileEndpoints, RequestsFromOtherSitesAreRefused) {
    write_file(root() / "a.md", "a");
    start(alice());
    const std::string port = std::to_string(server_->port());
    const NamedFields cases[] = {
        {"foreign_origin", {{"Origin", "http://evil.com"}}},
        {"null_origin", {{"Origin", "null"}}},
        {"origin_other_port", {{"Origin", "http://127.0.0.1:1"}}},
        {"origin_https", {{"Origin", "https://127.0.0.1:" + port}}},
        {"cross_site", {{"Sec-Fetch-Site", "cross-site"}}},
        {"same_site", {{"Sec-Fetch-Site", "same-site"}}},
        {"foreign_host", {{"Host", "evil.com"}}},
        // A site whose name was rebound to 127.0.0.1: its page is same-origin to itself.
        {"rebound_name",
         {{"Host", "rebind.example:" + port},
          {"Origin", "http://rebind.example:" + port},
          {"Sec-Fetch-Site", "same-origin"}}},
        {"loopback_looking_name", {{"Host", "127.0.0.1.evil.com:" + port}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused before the credentials are looked at, so a foreign page
        // cannot make the browser ask for them either.
        for (bool with_credentials : {true, false}) {
            Headers fields = c.fields;
            if (with_credentials) fields.push_back(kGood);
            for (const RawResponse& r : {list("", fields), get("?path=a.md", fields),
                                         post("?path=a.md", "changed", fields)}) {
                EXPECT_EQ(r.status, 403);
                EXPECT_EQ(r.field("content-type"), kPlainText);
                EXPECT_FALSE(r.field("www-authenticate"));
                EXPECT_FALSE(r.body.empty());
                EXPECT_NE(r.body, "a");
            }
        }
    }
    EXPECT_EQ(read_file(root() / "a.md"), "a");
}

TEST_F(FileEndpoints, RequestsFromTheOwnPagesAreServed) {
    write_file(root() / "a.md", "a");
    start(alice());
    const std::string port = std::to_string(server_->port());
    const NamedFields cases[] = {
        {"no_browser_fields", {}},
        {"own_origin", {{"Origin", origin()}}},
        {"same_origin", {{"Origin", origin()}, {"Sec-Fetch-Site", "same-origin"}}},
        {"typed_address", {{"Sec-Fetch-Site", "none"}}},
        {"localhost", {{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}}},
        {"ipv6_loopback", {{"Host", "[::1]:" + port}, {"Origin", "http://[::1]:" + port}}},
        {"host_without_port", {{"Host", "127.0.0.1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(root() / "a.md", "a");
        Headers fields = c.fields;
        fields.push_back(kGood);
        EXPECT_EQ(list("", fields).status, 200);
        EXPECT_EQ(get("?path=a.md", fields).body, "a");
        EXPECT_EQ(post("?path=a.md", c.name, fields).status, 200);
        EXPECT_EQ(read_file(root() / "a.md"), c.name);
    }
}

// --- Paths that try to leave the root ---

TEST_F(FileEndpoints, PathsOutOfTheRootAreInvalid) {
    TempDir outside{"orvi-file-api-outside"};
    write_file(outside.path() / "secret.txt", "secret");
    const std::string out = outside.path().filename().string();
    fs::create_directory(root() / "sub");
    write_file(root() / "sub" / "inside.txt", "inside");
    fs::create_symlink("/etc", root() / "etc");
    fs::create_symlink(outside.path(), root() / "out-dir");
    fs::create_symlink(outside.path() / "secret.txt", root() / "out-file");
    fs::create_symlink("../" + out, root() / "out-relative");
    const struct {
        const char* method;
        std::string target;
    } cases[] = {
        {"GET", "/api/file?path=../" + out + "/secret.txt"},
        {"GET", "/api/file?path=sub/../../" + out + "/secret.txt"},
        {"GET", "/api/file?path=sub/../inside.txt"},
        {"GET", "/api/file?path=%2e%2e/" + out + "/secret.txt"},
        {"GET", "/api/file?path=..%2f" + out + "%2fsecret.txt"},
        {"GET", "/api/file?path=%2E%2e%2F" + out + "%2Fsecret.txt"},
        {"GET", "/api/file?path=sub/inside.txt%00"},
        {"GET", "/api/file?path=sub%2finside.txt%zz"},
        {"GET", "/api/file?path=etc/passwd"},
        {"GET", "/api/file?path=etc/hostname"},
        {"GET", "/api/file?path=out-dir/secret.txt"},
        {"GET", "/api/file?path=out-file"},
        {"GET", "/api/file?path=out-relative/secret.txt"},
        {"GET", "/api/files?path=.."},
        {"GET", "/api/files?path=%2e%2e"},
        {"GET", "/api/files?path=sub/..%2F.."},
        {"GET", "/api/files?path=etc"},
        {"GET", "/api/files?path=out-dir"},
        {"GET", "/api/files?path=out-relative"},
        {"POST", "/api/file?path=../" + out + "/new.txt"},
        {"POST", "/api/file?path=%2e%2e%2f" + out + "%2fsecret.txt"},
        {"POST", "/api/file?path=sub/new.txt%00"},
        {"POST", "/api/file?path=etc/orvi-test.txt"},
        {"POST", "/api/file?path=out-dir/secret.txt"},
        {"POST", "/api/file?path=out-dir/new/deeper.txt"},
        {"POST", "/api/file?path=out-file"},
        {"POST", "/api/file?path=out-relative/new.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse r =
            send(c.method, c.target, {}, c.method == std::string_view("POST") ? "pwned" : "");
        expect_reason(r, 400, "Invalid path");
    }
    // Nothing read, nothing written, on either side of the root.
    EXPECT_EQ(names_in(outside.path()), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(read_file(outside.path() / "secret.txt"), "secret");
    EXPECT_EQ(names_in(root()),
              (std::vector<std::string>{"etc", "out-dir", "out-file", "out-relative", "sub"}));
    EXPECT_EQ(names_in(root() / "sub"), std::vector<std::string>{"inside.txt"});
    EXPECT_TRUE(fs::is_symlink(root() / "out-file"));
    EXPECT_FALSE(fs::exists("/etc/orvi-test.txt"));
}

}  // namespace
}  // namespace orvi::test
