// GET /api/search: the lines of the text files beneath a folder that hold a
// text, grouped by file, within bounds, only what the listing shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "file_actions_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class FileSearch : public FileActions {
protected:
    json search(const std::string& query) { return get_json("search", query); }
    // "path:line" of every match, in order.
    static std::vector<std::string> hits(const json& answer) {
        std::vector<std::string> out;
        for (const json& file : answer["results"])
            for (const json& m : file["matches"])
                out.push_back(file["path"].get<std::string>() + ":" +
                              std::to_string(m["line"].get<int>()));
        return out;
    }
};

TEST_F(FileSearch, MatchingLinesByFileWithTheirNumbersAndText) {
    fs::create_directories(root() / "notes" / "deep");
    write_file(root() / "a.md", "first line\nthe Plan is here\n\nno\r\nPLAN again, plan twice\r\n");
    write_file(root() / "notes" / "b.txt", "plan");
    write_file(root() / "notes" / "deep" / "c.md", "x\ny\nz plan\n");
    write_file(root() / "notes" / "none.md", "nothing here\n");

    const json answer = search("?q=plan");
    EXPECT_EQ(hits(answer),
              (std::vector<std::string>{"a.md:2", "a.md:5", "notes/b.txt:1", "notes/deep/c.md:3"}));
    // One match per line, the line without its break, where the match is.
    EXPECT_EQ(
        answer["results"][0]["matches"][1],
        json::parse(
            R"({"line":5,"text":"PLAN again, plan twice","column":0,"length":4,"offset":0})"));
    EXPECT_EQ(answer["results"][0]["matches"][0]["column"], 4);
    EXPECT_EQ(answer["files_searched"], 4);
    EXPECT_EQ(answer["matches"], 4);
    EXPECT_EQ(answer["cut"], false);
    EXPECT_EQ(answer["cut_reason"], nullptr);

    // Beneath a folder.
    EXPECT_EQ(hits(search("?path=notes/deep&q=PLAN")),
              std::vector<std::string>{"notes/deep/c.md:3"});
}

TEST_F(FileSearch, CaseFoldsLettersBeyondAsciiAndKeepsNamesAsTheyAre) {
    fs::create_directory(root() / "日本 語");
    write_file(root() / "日本 語" / "Grüße über.md", "Ça va?\nЁЛКА и ΣΟΦΙΑ\n");
    write_file(root() / "plain.md", "ca va\n");
    struct Case {
        const char* q;
        std::vector<std::string> hits;
    };
    const Case cases[] = {
        {"%C3%A7a%20va", {"日本 語/Grüße über.md:1"}},                    // "ça va"
        {"%C3%87A%20VA", {"日本 語/Grüße über.md:1"}},                    // "ÇA VA"
        {"%D1%91%D0%BB%D0%BA%D0%B0", {"日本 語/Grüße über.md:2"}},        // "ёлка"
        {"%CF%83%CE%BF%CF%86%CE%B9%CE%B1", {"日本 語/Grüße über.md:2"}},  // "σοφια"
        {"ca%20va", {"plain.md:1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(hits(search(std::string("?q=") + c.q)), c.hits);
    }
    // The column counts characters, not bytes.
    const json answer = search("?q=%D0%B8%20%CF%83");  // "и σ"
    EXPECT_EQ(answer["results"][0]["matches"][0]["column"], 5);
    EXPECT_EQ(answer["results"][0]["matches"][0]["length"], 3);
}

TEST_F(FileSearch, SkipsBinaryFilesAndWhatTheListingDoesNotShow) {
    TempDir outside{"orvi-file-search-outside"};
    write_file(outside.path() / "secret.md", "needle outside\n");
    fs::create_directory(root() / "dir");
    write_file(root() / "dir" / "text.md", "a needle\n");
    write_file(root() / "blob.bin", std::string("needle\0\1\2", 9));
    // A NUL after the probe does not make a file binary.
    write_file(root() / "late-nul.txt", std::string(9000, 'x') + std::string("\0 needle", 8));
    ASSERT_EQ(::mkfifo((root() / "needle-pipe").c_str(), 0600), 0);
    fs::create_symlink("dir/text.md", root() / "link.md");
    fs::create_symlink(outside.path(), root() / "out");
    fs::create_symlink("missing", root() / "dangling");
    write_file(root() / "bad\xff.md", "needle\n");
    fs::create_directory(root() / "bad\xff");
    write_file(root() / "bad\xff" / "below.md", "needle\n");

    const json answer = search("?q=needle");
    EXPECT_EQ(hits(answer),
              (std::vector<std::string>{"late-nul.txt:1", "link.md:1", "dir/text.md:1"}));
    EXPECT_EQ(answer["cut"], false);
}

TEST_F(FileSearch, ALinkLoopEndsAndEachFolderIsSearchedOnce) {
    fs::create_directories(root() / "a" / "b");
    write_file(root() / "a" / "b" / "x.md", "needle\n");
    fs::create_symlink("..", root() / "a" / "b" / "up");
    fs::create_symlink("a", root() / "also-a");
    EXPECT_EQ(hits(search("?q=needle")), std::vector<std::string>{"a/b/x.md:1"});
}

TEST_F(FileSearch, ALatin1LineComesBackAsValidJson) {
    write_file(root() / "old.txt", "caf\xe9 needle\n");
    const json answer = search("?q=needle");
    ASSERT_EQ(hits(answer), std::vector<std::string>{"old.txt:1"});
    EXPECT_EQ(answer["results"][0]["matches"][0]["text"], "caf\xef\xbf\xbd needle");
}

TEST_F(FileSearch, ALongLineIsCutAroundTheMatch) {
    const std::string line = std::string(5000, 'a') + "needle" + std::string(5000, 'b');
    write_file(root() / "long.txt", line + "\n");
    const json m = search("?q=needle")["results"][0]["matches"][0];
    const std::string text = m["text"];
    EXPECT_LE(text.size(), 260u);
    EXPECT_EQ(text.substr(m["column"].get<std::size_t>(), 6), "needle");
    // Where the text shown starts in the line, so the page can put the
    // cursor on the match.
    EXPECT_EQ(m["offset"].get<std::size_t>() + m["column"].get<std::size_t>(), 5000u);
}

TEST_F(FileSearch, AtMostAThousandMatchingLines) {
    std::string many;
    for (int i = 0; i < 600; ++i) many += "hit\n";
    write_file(root() / "a.md", many);
    write_file(root() / "b.md", many);
    json answer = search("?q=hit");
    EXPECT_EQ(answer["matches"], 1000);
    EXPECT_EQ(answer["cut"], true);
    EXPECT_EQ(answer["cut_reason"], "results");
    ASSERT_EQ(answer["results"].size(), 2u);
    EXPECT_EQ(answer["results"][1]["matches"].size(), 400u);

    fs::remove(root() / "b.md");
    answer = search("?q=hit");
    EXPECT_EQ(answer["matches"], 600);
    EXPECT_EQ(answer["cut"], false);

    // Exactly as many as fit is complete; one more in the same file is cut.
    write_file(root() / "a.md", many + many.substr(0, 400 * 4));
    EXPECT_EQ(search("?q=hit")["cut"], false);
    write_file(root() / "a.md", many + many.substr(0, 401 * 4));
    answer = search("?q=hit");
    EXPECT_EQ(answer["matches"], 1000);
    EXPECT_EQ(answer["cut_reason"], "results");
}

TEST_F(FileSearch, Refusals) {
    write_file(root() / "file.md", "");
    for (const auto& [query, status, reason] : {
             std::tuple{std::string(""), 400, "Nothing to find"},
             std::tuple{std::string("?q="), 400, "Nothing to find"},
             std::tuple{"?q=" + std::string(1025, 'a'), 400, "Search text too long"},
             std::tuple{std::string("?q=%zz"), 400, "Invalid search text"},
             std::tuple{std::string("?q=%FF"), 400, "Invalid search text"},
             std::tuple{std::string("?path=missing&q=a"), 404, "Not found"},
             std::tuple{std::string("?path=file.md&q=a"), 400, "Not a directory"},
             std::tuple{std::string("?path=..&q=a"), 400, "Invalid path"},
         }) {
        SCOPED_TRACE(query);
        expect_reason(get("search", query), status, reason);
    }
}

}  // namespace
}  // namespace orvi::test
