// GoogleTest fixtures for the integration tests: a content root in a fresh
// temporary directory, a blocking pool, and a server on an ephemeral port,
// with requests sent the way a client on the server's own origin sends them.
// What a test lays out in the root stays with the test.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/blocking_pool.hpp"
#include "support/file_io.hpp"
#include "support/http_client.hpp"
#include "support/in_process_server.hpp"
#include "support/temp_dir.hpp"

namespace orvi::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What a path beneath the root holds: a file's contents or one of the
// markers below.
struct TreeEntry {
    const char* path;
    const char* holds;
};
inline constexpr const char* kDir = "<dir>";    // a directory, not a link to one
inline constexpr const char* kLink = "<link>";  // a symbolic link, wherever it leads
inline constexpr const char* kGone = "<gone>";  // nothing, not even a dangling link

// The root and the pool; the test, or a fixture below, starts server_.
class ServerFixture : public ::testing::Test {
protected:
    explicit ServerFixture(std::string_view prefix = "orvi-test", std::size_t threads = 4)
        : root_(prefix), pool_(threads) {}

    const std::filesystem::path& root() const { return root_.path(); }
    std::uint16_t port() const { return server_->port(); }
    // The server's own Host, as a client on its origin sends it.
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    // An absolute URL of this server, as a Destination field names it.
    std::string url(std::string_view path) const {
        std::string out = "http://" + host();
        out += path;
        return out;
    }
    Client connect() const { return Client::connect("127.0.0.1", port()); }

    // One request on a new connection, with the server's own Host unless
    // the fields name one.
    RawResponse send(std::string_view method, std::string_view target, Headers fields = {},
                     std::string_view body = {}) {
        return fetch_local(port(), method, target, std::move(fields), body);
    }

    // Removes everything beneath the root, the root itself staying.
    void clear_root() const {
        for (const auto& e : std::filesystem::directory_iterator(root()))
            std::filesystem::remove_all(e.path());
    }

    // Each entry's path, beneath the root, holds what the entry says.
    void expect_tree(const std::vector<TreeEntry>& entries) const {
        namespace fs = std::filesystem;
        for (const TreeEntry& e : entries) {
            SCOPED_TRACE(e.path);
            const fs::path p = root() / e.path;
            const std::string_view holds = e.holds;
            if (holds == kGone)
                EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
            else if (holds == kLink)
                EXPECT_TRUE(fs::is_symlink(p));
            else if (holds == kDir)
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(p)));
            else
                EXPECT_EQ(read_file(p), e.holds);
        }
    }

    TempDir root_;
    http::BlockingPool pool_;
    std::unique_ptr<InProcessServer> server_;
};

// A server whose WebDAV service serves the root to every client as a guest.
class GuestDavFixture : public ServerFixture {
protected:
    using ServerFixture::ServerFixture;
    void SetUp() override { server_ = start_guest_dav_server(root(), pool_); }
};

// A server run as with --file-api on the root; start() replaces it.
class FileApiFixture : public ServerFixture {
protected:
    using ServerFixture::ServerFixture;
    void SetUp() override { start({}); }
    void start(const FileApiAccess& access) {
        server_.reset();
        server_ = start_file_api_server(root(), pool_, access);
    }
};

}  // namespace orvi::test
