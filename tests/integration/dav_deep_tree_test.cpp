// Requests that walk a tree deeper than any path can name (a client builds
// one by moving deep trees beneath deep chains): each is answered, and the
// server keeps serving afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/deep_tree.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
constexpr int kLevels = 30'000;

class DavDeepTree : public GuestDavFixture {
protected:
    void TearDown() override { clear(); }

    // /deep: kLevels directories down; /small/x: "X".
    void reset() {
        clear();
        make_deep_tree(root(), "deep", kLevels);
        fs::create_directory(root() / "small");
        std::ofstream(root() / "small" / "x") << "X";
    }
    void clear() {
        for (const auto& e : fs::directory_iterator(root())) remove_deep_tree(e.path());
    }

    // A walk of 30,000 levels takes a few seconds on a busy machine.
    RawResponse send(std::string_view method, std::string_view target, Headers fields = {}) {
        Client client = connect();
        client.set_timeout(std::chrono::minutes(2));
        client.send(make_request(method, target, fields));
        return client.read_response();
    }
};

TEST_F(DavDeepTree, EveryWalkIsAnsweredAndTheServerLives) {
    enum class Deep { gone, replaced, kept };  // replaced: holds only x, "X"
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        Headers headers;
        int status;
        Deep deep;
        bool small_kept;
        const char* body_has;
    };
    const Headers infinity = {{"Depth", "infinity"}, {"X-Litmus", "1"}};
    const Headers to_deep = {{"Destination", url("/dav/deep")}};
    const std::vector<Case> cases = {
        {"delete", "DELETE", "/dav/deep", {}, 204, Deep::gone, true, ""},
        {"copy_over", "COPY", "/dav/small", to_deep, 204, Deep::replaced, true, ""},
        {"move_over", "MOVE", "/dav/small", to_deep, 204, Deep::replaced, false, ""},
        {"propfind", "PROPFIND", "/dav/deep/", infinity, 207, Deep::kept, true,
         "<D:href>/dav/deep/d/d/</D:href>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        RawResponse r = send(c.method, c.target, c.headers);
        EXPECT_EQ(r.status, c.status) << r.body.substr(0, 500);
        EXPECT_NE(r.body.find(c.body_has), std::string::npos);
        switch (c.deep) {
            case Deep::gone:
                EXPECT_FALSE(fs::exists(root() / "deep"));
                break;
            case Deep::replaced:
                EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(root() / "deep"), {}),
                          std::vector<fs::path>{root() / "deep" / "x"});
                EXPECT_EQ(read_file(root() / "deep" / "x"), "X");
                break;
            case Deep::kept:
                EXPECT_TRUE(fs::is_directory(root() / "deep" / "d" / "d"));
                break;
        }
        EXPECT_EQ(fs::exists(root() / "small" / "x"), c.small_kept);
        EXPECT_EQ(send("PROPFIND", "/dav/", {{"Depth", "1"}}).status, 207);
    }
}

// The copy goes as deep as a path can name the source; the member below is
// reported, and what was copied stays.
TEST_F(DavDeepTree, CopyOfTheDeepTreeReportsWhatCouldNotBeCopied) {
    reset();
    RawResponse r = send("COPY", "/dav/deep", {{"Destination", url("/dav/c")}});
    EXPECT_EQ(r.status, 207);
    EXPECT_NE(r.body.find("<D:status>HTTP/1.1 414 "), std::string::npos) << r.body.substr(0, 500);
    EXPECT_TRUE(fs::is_directory(root() / "c" / "d" / "d"));
    EXPECT_EQ(send("DELETE", "/dav/c").status, 204);
    EXPECT_FALSE(fs::exists(root() / "c"));
    EXPECT_EQ(send("PROPFIND", "/dav/", {{"Depth", "1"}}).status, 207);
}

}  // namespace
}  // namespace orvi::test
