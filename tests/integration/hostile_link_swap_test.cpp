// Symbolic links swapped between a target inside the root and one outside it
// while requests keep reading and writing through them: whichever side a
// request meets, each step of its path is resolved beneath the root, so the
// secret outside is never read and nothing is ever written there.
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/blocking_pool.hpp"
#include "support/http_client.hpp"
#include "support/in_process_server.hpp"
#include "support/sentinel_dir.hpp"
#include "support/temp_dir.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Rounds of requests per client thread; with two threads and about twenty
// requests a round this stays within a few seconds.
constexpr int kRounds = 100;
constexpr int kClients = 2;

constexpr std::string_view kLockBody =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
    "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";

struct Step {
    std::string method;
    std::string target;
    Headers fields;
    std::string body;
};

// Points each name inside the root and outside it by turns: a fresh link is
// renamed over the name each time, so the name is always there, and is a
// link again soon after an upload replaced it with a file.
class LinkSwapper {
public:
    void add(const fs::path& name, const fs::path& inside, const fs::path& outside) {
        fs::create_symlink(inside, name);
        std::string next = ".";
        next += name.filename().string();
        next += ".next";
        links_.push_back({name, name.parent_path() / next, {inside, outside}});
    }
    void start() {
        thread_ = std::thread([this] {
            for (long turn = 0; !stop_.load(std::memory_order_relaxed); ++turn) {
                for (const Link& l : links_) {
                    std::error_code ec;
                    fs::create_symlink(l.targets[turn % 2], l.next, ec);
                    if (!ec && ::rename(l.next.c_str(), l.name.c_str()) == 0) ++swaps_;
                }
            }
        });
    }
    long stop() {
        stop_ = true;
        thread_.join();
        return swaps_;
    }

private:
    struct Link {
        fs::path name, next;
        fs::path targets[2];
    };
    std::vector<Link> links_;
    std::atomic<bool> stop_{false};
    long swaps_ = 0;
    std::thread thread_;
};

TEST(HostileLinkSwap, NothingOutsideIsEverReadOrWritten) {
    SentinelDir outside;
    TempDir root{"orvi-swap-root"};
    http::BlockingPool pool{4};
    std::ofstream(root.path() / "inside.txt") << "inside";
    fs::create_directory(root.path() / "d");
    std::ofstream(root.path() / "d" / "inner.txt") << "inner";

    LinkSwapper swapper;
    swapper.add(root.path() / "file", "inside.txt", outside.secret_file());
    swapper.add(root.path() / "dir", "d", outside.path());
    swapper.add(root.path() / "upload", "inside.txt", outside.secret_file());
    auto server = start_file_api_server(root.path(), pool);

    const std::vector<Step> steps = {
        {"GET", "/dav/file", {}, ""},
        {"GET", "/dav/dir/inner.txt", {}, ""},
        {"GET", "/api/file?path=file", {}, ""},
        {"GET", "/api/file?path=dir/inner.txt", {}, ""},
        {"GET", "/api/files?path=dir", {}, ""},
        {"PROPFIND", "/dav/dir/", {{"Depth", "1"}}, ""},
        {"PUT", "/dav/dir/put.txt", {}, "written"},
        {"POST", "/api/file?path=dir/post.txt", {}, "written"},
        {"PUT", "/dav/dir/inner.txt", {}, "inner"},
        {"PATCH",
         "/dav/dir/inner.txt",
         {{"Content-Type", "application/x-sabredav-partialupdate"},
          {"X-Update-Range", "bytes=0-4"}},
         "INNER"},
        {"LOCK", "/dav/dir/locked.txt", {}, std::string(kLockBody)},
        // Uploads onto the swapped link itself: checked, then replaced.
        {"PUT", "/dav/upload", {}, "inside"},
        {"POST", "/api/file?path=upload", {}, "inside"},
        {"COPY", "/dav/file", {{"Destination", "/dav/copy.txt"}}, ""},
        {"COPY", "/dav/dir", {{"Destination", "/dav/tree"}}, ""},
        {"COPY", "/dav/inside.txt", {{"Destination", "/dav/dir/copied.txt"}}, ""},
        {"MKCOL", "/dav/dir/made", {}, ""},
        {"DELETE", "/dav/dir/made", {}, ""},
        {"DELETE", "/dav/tree", {}, ""},
    };

    std::mutex mutex;
    std::map<std::string, int> outcomes;  // "METHOD target status" → count
    std::vector<std::string> leaks;
    std::vector<std::string> errors;  // a client that failed stops, the others go on
    swapper.start();
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&] {
            try {
                for (int round = 0; round < kRounds; ++round) {
                    for (const Step& s : steps) {
                        RawResponse r = fetch("127.0.0.1", server->port(),
                                              make_request(s.method, s.target, s.fields, s.body));
                        const std::string key =
                            s.method + " " + s.target + " " + std::to_string(r.status);
                        std::lock_guard lock(mutex);
                        ++outcomes[key];
                        if (r.body.find(outside.secret()) != std::string::npos ||
                            r.body.find("secret.txt") != std::string::npos)
                            leaks.push_back(key + ": " + r.body);
                    }
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(mutex);
                errors.push_back(e.what());
            }
        });
    }
    for (auto& c : clients) c.join();
    const long swaps = swapper.stop();

    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(leaks, std::vector<std::string>{});
    EXPECT_TRUE(outside.unchanged());
    EXPECT_EQ(files_containing(root.path(), outside.secret()), "");
    // Every answer is one a request meets on either side of the race: never
    // a server error.
    for (const auto& [key, n] : outcomes) EXPECT_EQ(key.find(" 5"), std::string::npos) << key;

    std::string summary = std::to_string(swaps) + " swaps;";
    for (const auto& [key, n] : outcomes) summary += " [" + key + "]=" + std::to_string(n);
    ::testing::Test::RecordProperty("outcomes", summary);
}

}  // namespace
}  // namespace orvi::test
