// GET /api/find: members of a folder at any depth whose name contains a
// text (letter case folded), shallower first, only what the listing shows,
// within bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "file_actions_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class FileFind : public FileActions {
protected:
    // For queries that must succeed; the refusals go through get() and expect_reason().
    json find(const std::string& query) { return get_json("find", query); }
    // The results' paths, in order.
    static std::vector<std::string> paths(const json& answer) {
        std::vector<std::string> out;
        for (const json& item : answer["results"]) out.push_back(item["path"]);
        return out;
    }
};

// The name alone is matched, not the path: Readings/x.md is no result although its folder is. Case
// is ignored in matching but not in ordering, so within the root the capitals of README.md and
// Readings come before b-readme.txt.
TEST_F(FileFind, ShallowerFirstEachFolderByNameLettersWithoutCase) {
    fs::create_directories(root() / "docs" / "deep" / "deeper");
    fs::create_directories(root() / "Readings");
    write_file(root() / "README.md", "12345");
    write_file(root() / "b-readme.txt", "");
    write_file(root() / "docs" / "already.md", "");  // al-READ-y
    write_file(root() / "docs" / "deep" / "deeper" / "read.me", "");
    write_file(root() / "docs" / "deep" / "notes.txt", "");
    write_file(root() / "Readings" / "x.md", "");

    const json answer = find("?q=READ");
    EXPECT_EQ(paths(answer),
              (std::vector<std::string>{"README.md", "Readings", "b-readme.txt", "docs/already.md",
                                        "docs/deep/deeper/read.me"}));
    EXPECT_EQ(answer["cut"], false);
    EXPECT_EQ(answer["cut_reason"], nullptr);
    // A file's size is in bytes, 5 for "12345"; a folder has null.
    EXPECT_EQ(answer["results"][0],
              json::parse(R"({"name":"README.md","path":"README.md","is_dir":false,"size":5})"));
    EXPECT_EQ(answer["results"][1],
              json::parse(R"({"name":"Readings","path":"Readings","is_dir":true,"size":null})"));

    // Beneath a folder, which is not among its own results.
    EXPECT_EQ(paths(find("?path=docs&q=dee")),
              (std::vector<std::string>{"docs/deep", "docs/deep/deeper"}));
    // The folder searched has a matching name too, yet only deeper, which contains "deep", is
    // given.
    EXPECT_EQ(paths(find("?path=docs/deep&q=deep")), std::vector<std::string>{"docs/deep/deeper"});
}

TEST_F(FileFind, LettersBeyondAsciiMatchWithoutCase) {
    fs::create_directory(root() / "日本 語");
    write_file(root() / "日本 語" / "Grüße über.md", "");
    write_file(root() / "ÇA VA.md", "");
    write_file(root() / "Ёлка.txt", "");
    write_file(root() / "strasse.md", "");
    struct Case {
        const char* q;
        std::vector<std::string> paths;
    };
    // The queries are percent-encoded UTF-8. A space at either end is part of the text and must
    // match as well, so it may not be trimmed.
    const Case cases[] = {
        {"%C3%BCber", {"日本 語/Grüße über.md"}},    // "über"
        {"%C3%9CBER", {"日本 語/Grüße über.md"}},    // "ÜBER"
        {"%C3%A7a%20va", {"ÇA VA.md"}},              // "ça va"
        {"%D0%81%D0%9B%D0%9A%D0%90", {"Ёлка.txt"}},  // "ЁЛКА"
        {"%20%C3%BC", {"日本 語/Grüße über.md"}},    // " ü"
        {"%E6%9C%AC%20", {"日本 語"}},               // "本 "
        // ß has no capital of its own length: no folding to "ss".
        {"stra%C3%9Fe", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(paths(find(std::string("?q=") + c.q)), c.paths);
    }
}

TEST_F(FileFind, FindsOnlyWhatTheListingShows) {
    TempDir outside{"orvi-file-actions-outside"};
    write_file(outside.path() / "match-secret.md", "");
    fs::create_directory(root() / "dir");
    write_file(root() / "dir" / "match.md", "");
    // Neither a file nor a folder, so it is left out although its name matches.
    ASSERT_EQ(::mkfifo((root() / "match-pipe").c_str(), 0600), 0);
    fs::create_symlink("dir/match.md", root() / "match-link");
    fs::create_symlink("missing", root() / "match-dangling");
    // Leads out of the root: neither the link nor match-secret.md behind it may appear.
    fs::create_symlink(outside.path(), root() / "match-out");
    // A name that cannot travel in JSON, and what lies beneath it.
    write_file(root() / "match\xff.md", "");
    fs::create_directory(root() / "bad\xff");
    // This name is valid by itself, but its path would carry the 0xff byte of the folder above.
    write_file(root() / "bad\xff" / "match-below.md", "");

    const json answer = find("?q=match");
    EXPECT_EQ(paths(answer), (std::vector<std::string>{"match-link", "dir/match.md"}));
    // The size is that of the empty target; the link's own would be 12, the length of
    // "dir/match.md".
    EXPECT_EQ(answer["results"][0]["size"], 0);
    // Entries left out because they are not shown do not count as a cut.
    EXPECT_EQ(answer["cut"], false);
}

TEST_F(FileFind, ALinkLoopEndsAndEachFolderIsWalkedOnce) {
    fs::create_directories(root() / "a" / "b");
    write_file(root() / "a" / "b" / "x.md", "");
    // Relative to a/b, so it leads to a, and a walk that followed it each time would never end.
    fs::create_symlink("..", root() / "a" / "b" / "up");
    fs::create_symlink("a", root() / "also-a");
    // The folder and the link to it lead to one folder, walked once; the
    // link back up ends there.
    const json answer = find("?q=x");
    // In name order a comes before also-a, so the file is found under the real folder's path.
    EXPECT_EQ(paths(answer), std::vector<std::string>{"a/b/x.md"});
    EXPECT_EQ(answer["cut"], false);
    // A link whose folder was already walked is still a result by its own name.
    EXPECT_EQ(paths(find("?q=up")), std::vector<std::string>{"a/b/up"});
}

TEST_F(FileFind, AtMostTwoHundredResults) {
    // Counting from 1000 gives every number four digits, so name order is number order, from
    // hit-1000 to hit-1199.
    for (int i = 0; i < 200; ++i) write_file(root() / ("hit-" + std::to_string(1000 + i)), "");
    json answer = find("?q=hit");
    EXPECT_EQ(answer["results"].size(), 200u);
    // Exactly 200 matches fill the answer without cutting it.
    EXPECT_EQ(answer["cut"], false);

    fs::create_directory(root() / "more");
    // The 201st match lies one level deeper, so it is the one dropped and hit-1199 stays last.
    write_file(root() / "more" / "hit-last", "");
    answer = find("?q=HIT");
    ASSERT_EQ(answer["results"].size(), 200u);
    EXPECT_EQ(answer["cut"], true);
    EXPECT_EQ(answer["cut_reason"], "results");
    EXPECT_EQ(answer["results"][199]["path"], "hit-1199");
}

TEST_F(FileFind, Refusals) {
    write_file(root() / "file.md", "");
    // The longest text accepted: 255 letters give an empty array, one more is refused.
    const std::string longest(255, 'a');
    EXPECT_EQ(find("?q=" + longest)["results"], json::array());
    // The search text is checked before the folder: file.md without a text gets "Nothing to find",
    // and only with one "Not a directory". Every first member is a std::string because the
    // elements of the braced list must share one type.
    for (const auto& [query, status, reason] : {
             std::tuple{std::string(""), 400, "Nothing to find"},
             std::tuple{std::string("?q="), 400, "Nothing to find"},
             std::tuple{std::string("?path=file.md"), 400, "Nothing to find"},
             std::tuple{"?q=" + longest + "a", 400, "Search text too long"},
             std::tuple{std::string("?q=%zz"), 400, "Invalid search text"},
             std::tuple{std::string("?path=missing&q=a"), 404, "Not found"},
             std::tuple{std::string("?path=file.md&q=a"), 400, "Not a directory"},
             std::tuple{std::string("?path=..&q=a"), 400, "Invalid path"},
         }) {
        SCOPED_TRACE(query);
        expect_reason(get("find", query), status, reason);
    }
}

}  // namespace
}  // namespace orvi::test
