// The editor's saves on a condition: GET /api/file gives the entity tag
// WebDAV gives the same file, a POST with If-Match or If-None-Match replaces
// the file only while the condition holds, and answers 412 changing
// nothing otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "content/root_fs.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChanged = "File changed on disk";

std::string quoted(const std::string& tag) {
    return '"' + tag + '"';
}

struct stat status_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

// Sets the modification time to a second long past, so that any write
// afterwards shows in the time as well as in the bytes.
void set_old_mtime(const fs::path& p, long nsec = 0) {
    const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class FileConditions : public FileApiFixture {
protected:
    FileConditions() : FileApiFixture("orvi-file-conditions") {}
    void TearDown() override { content::force_cache_misses(false); }

    RawResponse get(const std::string& path) { return send("GET", "/api/file?path=" + path); }
    RawResponse post(const std::string& path, std::string_view body, Headers fields = {}) {
        return send("POST", "/api/file?path=" + path, std::move(fields), body);
    }
    // The getetag property WebDAV lists for the file, quoted as a field.
    std::string propfind_tag(const std::string& path) {
        const RawResponse r = send("PROPFIND", "/dav/" + path, {{"Depth", "0"}},
                                   "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\">"
                                   "<D:prop><D:getetag/></D:prop></D:propfind>");
        EXPECT_EQ(r.status, 207);
        std::smatch m;
        if (!std::regex_search(r.body, m, std::regex("<D:getetag>([^<]*)</D:getetag>")))
            return "(no getetag)";
        return quoted(m[1]);
    }

    // Nothing at all changed: the bytes, the file's status, and the names.
    void expect_untouched(const fs::path& p, std::string_view bytes, const struct stat& before,
                          const std::vector<std::string>& names) {
        EXPECT_EQ(read_file(p), bytes);
        const struct stat now = status_of(p);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(names_in(root()), names);
    }
};

TEST_F(FileConditions, ReadGivesTheTagWebDavGives) {
    fs::create_directories(root() / "a" / "b");
    write_file(root() / "small.md", "# small");
    write_file(root() / "empty.md", "");
    write_file(root() / "a" / "b" / "large.bin", random_bytes(200 * 1024, 4));
    fs::create_symlink("a/b/large.bin", root() / "link.bin");
    set_old_mtime(root() / "small.md", 123'456'789);
    // From the kernel's caches on the connection thread, and on the pool.
    for (bool misses : {false, true}) {
        content::force_cache_misses(misses);
        for (const char* path : {"small.md", "empty.md", "a/b/large.bin", "link.bin"}) {
            SCOPED_TRACE(std::string(path) + (misses ? " on the pool" : " from the caches"));
            const std::string tag = quoted(entity_tag_of(root() / path));
            const RawResponse r = get(path);
            EXPECT_EQ(r.status, 200);
            EXPECT_EQ(r.field("etag"), tag);
            EXPECT_EQ(send("HEAD", "/api/file?path=" + std::string(path)).field("etag"), tag);
            EXPECT_EQ(send("GET", "/dav/" + std::string(path)).field("etag"), tag);
            EXPECT_EQ(propfind_tag(path), tag);
        }
    }
    // A refusal names no file, so it carries no tag.
    EXPECT_FALSE(get("missing.md").field("etag"));
    EXPECT_FALSE(get("a").field("etag"));
}

// Which requests save over an existing file, and which find it changed.
TEST_F(FileConditions, SaveOverAnExistingFile) {
    // "$tag" stands for the file's current tag without its quotes.
    const struct {
        const char* name;
        Headers fields;
        int status;
    } cases[] = {
        {"no condition", {}, 200},
        {"current tag", {{"If-Match", "\"$tag\""}}, 200},
        {"current tag unquoted, as getetag carries it", {{"If-Match", "$tag"}}, 200},
        {"list holding the current tag", {{"If-Match", "\"1-2-3\", \"$tag\""}}, 200},
        {"the list over two fields", {{"If-Match", "\"1-2-3\""}, {"If-Match", "$tag"}}, 200},
        {"any file", {{"If-Match", "*"}}, 200},
        {"stale tag", {{"If-Match", "\"1-2-3\""}}, 412},
        {"stale unquoted", {{"If-Match", "1-2-3"}}, 412},
        {"weak form of the current tag", {{"If-Match", "W/\"$tag\""}}, 412},
        {"malformed", {{"If-Match", "\"$tag"}}, 412},
        {"only a new file", {{"If-None-Match", "*"}}, 412},
        {"none of the current tag", {{"If-None-Match", "\"$tag\""}}, 412},
        {"none of another tag", {{"If-None-Match", "\"1-2-3\""}}, 200},
        {"current tag, but only a new file",
         {{"If-Match", "\"$tag\""}, {"If-None-Match", "*"}},
         412},
        // Only the tag fields count for a save.
        {"a date long past", {{"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}, 200},
    };
    const fs::path doc = root() / "doc.md";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_root();
        write_file(doc, "old text");
        set_old_mtime(doc);
        const struct stat before = status_of(doc);
        Headers fields = c.fields;
        for (auto& [name, value] : fields)
            if (const auto at = value.find("$tag"); at != std::string::npos)
                value.replace(at, 4, entity_tag_of(doc));

        const RawResponse r = post("doc.md", "new text", fields);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.field("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r.field("cache-control"), "no-store");
        if (c.status == 412) {
            EXPECT_EQ(r.body, kChanged);
            EXPECT_FALSE(r.field("etag"));
            expect_untouched(doc, "old text", before, {"doc.md"});
        } else {
            EXPECT_EQ(r.body, "Saved");
            EXPECT_EQ(read_file(doc), "new text");
            // The tag of what was saved, which the next read gives too.
            EXPECT_EQ(r.field("etag"), quoted(entity_tag_of(doc)));
            EXPECT_EQ(r.field("etag"), get("doc.md").field("etag"));
            EXPECT_EQ(names_in(root()), std::vector<std::string>{"doc.md"});
        }
    }
}

// Which requests create a file, here one whose directories are missing too.
TEST_F(FileConditions, SaveOfAMissingFile) {
    const struct {
        const char* name;
        Headers fields;
        int status;
    } cases[] = {
        {"no condition", {}, 201},
        {"only a new file", {{"If-None-Match", "*"}}, 201},
        {"none of some tag", {{"If-None-Match", "\"1-2-3\""}}, 201},
        {"a tag it once had", {{"If-Match", "\"1-2-3\""}}, 412},
        {"any file", {{"If-Match", "*"}}, 412},
    };
    for (const char* path : {"new.md", "notes/2024/new.md"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(path) + ": " + c.name);
            clear_root();
            write_file(root() / "keep.md", "keep");
            const RawResponse r = post(path, "created", c.fields);
            EXPECT_EQ(r.status, c.status);
            if (c.status == 412) {
                EXPECT_EQ(r.body, kChanged);
                // Not even the directories above it are made.
                EXPECT_EQ(names_in(root()), std::vector<std::string>{"keep.md"});
            } else {
                EXPECT_EQ(r.body, "Created");
                EXPECT_EQ(read_file(root() / path), "created");
                EXPECT_EQ(r.field("etag"), quoted(entity_tag_of(root() / path)));
            }
        }
    }
}

// Whatever another program did to the file since the editor read it, a
// save with the tag it read changes nothing, and one with the new tag saves.
TEST_F(FileConditions, ChangedSinceItWasReadIsRefused) {
    const fs::path doc = root() / "doc.md";
    const struct {
        const char* name;
        void (*change)(const fs::path& doc);
    } cases[] = {
        {"appended to", [](const fs::path& doc) { write_file(doc, "old text, and more"); }},
        {"same length, later time",
         [](const fs::path& doc) {
             write_file(doc, "OLD TEXT");
             set_old_mtime(doc, 1000);
         }},
        // Same length and time: only the file's identity tells.
        {"replaced by another file",
         [](const fs::path& doc) {
             const fs::path other = doc.parent_path() / "other";
             write_file(other, "OLD TEXT");
             set_old_mtime(other);
             fs::rename(other, doc);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear_root();
        write_file(doc, "old text");
        set_old_mtime(doc);
        const std::string read_tag = *get("doc.md").field("etag");
        c.change(doc);
        const std::string changed = read_file(doc);
        const struct stat before = status_of(doc);

        const RawResponse r = post("doc.md", "editor's text", {{"If-Match", read_tag}});
        EXPECT_EQ(r.status, 412);
        EXPECT_EQ(r.body, kChanged);
        expect_untouched(doc, changed, before, {"doc.md"});

        // Reloaded, the editor saves on the new tag.
        const std::string fresh_tag = *get("doc.md").field("etag");
        EXPECT_NE(fresh_tag, read_tag);
        EXPECT_EQ(post("doc.md", "editor's text", {{"If-Match", fresh_tag}}).status, 200);
        EXPECT_EQ(read_file(doc), "editor's text");
    }

    // Deleted since: the save does not bring it back.
    clear_root();
    write_file(doc, "old text");
    const std::string read_tag = *get("doc.md").field("etag");
    fs::remove(doc);
    const RawResponse r = post("doc.md", "editor's text", {{"If-Match", read_tag}});
    EXPECT_EQ(r.status, 412);
    EXPECT_TRUE(fs::is_empty(root()));
}

TEST_F(FileConditions, ThroughALinkTheTargetDecides) {
    fs::create_directory(root() / "real");
    write_file(root() / "real" / "target.md", "target");
    fs::create_symlink("real/target.md", root() / "link.md");
    const std::string read_tag = *get("link.md").field("etag");
    EXPECT_EQ(read_tag, quoted(entity_tag_of(root() / "real" / "target.md")));

    // The target changed behind the link.
    write_file(root() / "real" / "target.md", "target, changed");
    const RawResponse stale = post("link.md", "via link", {{"If-Match", read_tag}});
    EXPECT_EQ(stale.status, 412);
    EXPECT_TRUE(fs::is_symlink(root() / "link.md"));
    EXPECT_EQ(read_file(root() / "real" / "target.md"), "target, changed");

    // On the target's new tag the save goes ahead and, as any save through
    // a link, replaces the link with the file.
    const RawResponse saved =
        post("link.md", "via link", {{"If-Match", *get("link.md").field("etag")}});
    EXPECT_EQ(saved.status, 200);
    EXPECT_FALSE(fs::is_symlink(root() / "link.md"));
    EXPECT_EQ(read_file(root() / "link.md"), "via link");
    EXPECT_EQ(saved.field("etag"), get("link.md").field("etag"));

    // A link that leads nowhere is no file to match.
    fs::create_symlink("real/missing.md", root() / "dangling.md");
    EXPECT_EQ(post("dangling.md", "x", {{"If-Match", "*"}}).status, 412);
    EXPECT_TRUE(fs::is_symlink(root() / "dangling.md"));
    EXPECT_EQ(post("dangling.md", "x", {{"If-None-Match", "*"}}).status, 201);
}

// What the editor does: each save names the tag the one before it answered.
TEST_F(FileConditions, SavesChainOnTheTagsTheyAnswer) {
    RawResponse r = post("draft.md", "one", {{"If-None-Match", "*"}});
    ASSERT_EQ(r.status, 201);
    for (const char* text : {"one two", "one two three", ""}) {
        SCOPED_TRACE(text);
        const std::string tag = *r.field("etag");
        r = post("draft.md", text, {{"If-Match", tag}});
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(read_file(root() / "draft.md"), text);
        EXPECT_NE(r.field("etag"), tag);
        // A second tab still holding the older tag is refused.
        EXPECT_EQ(post("draft.md", "other tab", {{"If-Match", tag}}).status, 412);
    }
    EXPECT_EQ(read_file(root() / "draft.md"), "");
    // The tag is WebDAV's too: a client that read it there saves with it here.
    const std::string dav_tag = *send("GET", "/dav/draft.md").field("etag");
    EXPECT_EQ(post("draft.md", "from dav", {{"If-Match", dav_tag}}).status, 200);
}

}  // namespace
}  // namespace orvi::test
