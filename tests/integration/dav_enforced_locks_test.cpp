// Locks recorded and enforced (--dav-locks): which requests a lock lets
// through, the If header's forms, refresh and unlock, and what the editor's
// file endpoints answer for a locked file. Each case is a short script of
// requests (support/dav_script.hpp) against one server.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/dav_script.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

const std::string kExclusive = lockinfo("exclusive");
const std::string kShared = lockinfo("shared");
// Sets one property, x in the namespace urn:x. It is sent once, to a locked file, where it must be
// refused with 423.
const std::string kProppatch =
    "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
    "<x xmlns=\"urn:x\">1</x></D:prop></D:set></D:propertyupdate>";

// The steps run in order against the same files and locks, so a step's expected status depends on
// those before it. A step gives method, target, headers, body and expected status.
struct LockCase {
    const char* name;
    std::vector<DavStep> steps;
};

// One server serves all cases of a test, so run() gives each case a fresh tree and afterwards
// unlocks what the case locked.
class EnforcedLocks : public DavScriptFixture {
protected:
    // The base goes first, as lay_out() needs its root. Tests that do not go through run() work on
    // the tree made here.
    void SetUp() override {
        DavScriptFixture::SetUp();
        lay_out();
    }
    // Clears first because a script may have moved, deleted or added files. The contents "F" and
    // "M" tell the two files apart after a change.
    void lay_out() {
        clear_root();
        write_file(root() / "f", "F");
        fs::create_directory(root() / "d");
        write_file(root() / "d" / "m", "M");
    }

    void run(const LockCase& c) {
        SCOPED_TRACE(c.name);
        // The tree is rebuilt directly on disk, past the server and its locks. The locks
        // themselves can only go by UNLOCK, which is tried below for every token at four targets;
        // a token that does not fit a target is just refused, so those answers are not checked.
        lay_out();
        // Every lock of a case ends with it.
        for (const std::string& t : run_steps(c.steps))
            for (const char* target : {"/dav/f", "/dav/d/", "/dav/d/m", "/dav/new"})
                send("UNLOCK", target, {{"Lock-Token", "<" + t + ">"}});
    }
};

// Three refusals have to be kept apart. 400 means the If header cannot be read, as "()" or a
// missing bracket. 412 means it was read and no list in it holds. 423 means the header, if there
// is one, holds, but a lock covers the change and its token was not submitted. So a right token
// beside a wrong entity tag gives 412, not 423.
TEST_F(EnforcedLocks, WhatALockLetsThrough) {
    // With depth 0 the lock on /dav/d/ covers the collection but not the content of its members:
    // PUT to the existing d/m passes, while adding d/new or removing d/m needs the token. MOVE of
    // f onto d/m passes as well, since that name is already in the list.
    const Headers kDepth0 = {{"Depth", "0"}};
    // In the headers {0} stands for the first token granted in the case and {1} for the second. An
    // If list without a URL is tested against the request's target, which is enough when a lock of
    // infinite depth covers that target. If the lock sits on another resource, such as the parent
    // or a member, the list must be tagged with that resource's URL. {etag} is the current tag of
    // f in these steps, so tagged with /dav/d/m it fails with 412. A LOCK with an empty body is a
    // refresh and needs a token that fits its target.
    const std::vector<LockCase> cases = {
        {"exclusive_lock_refuses_changes_without_its_token",
         {{"LOCK", "/dav/f", {}, kExclusive, 200},
          {"PUT", "/dav/f", {}, "x", 423},
          {"PATCH",
           "/dav/f",
           {{"Content-Type", "application/x-sabredav-partialupdate"}, {"X-Update-Range", "append"}},
           "x",
           423},
          {"DELETE", "/dav/f", {}, "", 423},
          {"PROPPATCH", "/dav/f", {}, kProppatch, 423},
          {"MOVE", "/dav/f", {{"Destination", "/dav/g"}}, "", 423},
          {"PUT", "/dav/f", {{"If", "(<{0}>)"}}, "x", 204},
          {"DELETE", "/dav/f", {{"If", "(<{0}>)"}}, "", 204},
          // The lock went with the file.
          {"PUT", "/dav/f", {}, "new", 201}}},
        {"exclusive_conflicts_with_every_other_lock",
         {{"LOCK", "/dav/f", {}, kExclusive, 200},
          {"LOCK", "/dav/f", {}, kExclusive, 423},
          {"LOCK", "/dav/f", {}, kShared, 423},
          // A lock on the collection above would cover the file too.
          {"LOCK", "/dav/", {}, kShared, 423}}},
        {"shared_locks_coexist_and_each_token_writes",
         {{"LOCK", "/dav/f", {}, kShared, 200},
          {"LOCK", "/dav/f", {}, kShared, 200},
          {"LOCK", "/dav/f", {}, kExclusive, 423},
          {"PUT", "/dav/f", {}, "x", 423},
          {"PUT", "/dav/f", {{"If", "(<{1}>)"}}, "x", 204}}},
        {"depth_infinity_covers_every_member",
         {{"LOCK", "/dav/d/", {}, kExclusive, 200},
          {"PUT", "/dav/d/m", {}, "x", 423},
          {"PUT", "/dav/d/new", {}, "x", 423},
          {"MKCOL", "/dav/d/sub/", {}, "", 423},
          {"LOCK", "/dav/d/m", {}, kShared, 423},
          {"COPY", "/dav/f", {{"Destination", "/dav/d/m"}}, "", 423},
          {"PUT", "/dav/d/m", {{"If", "(<{0}>)"}}, "x", 204},
          {"PUT", "/dav/d/new", {{"If", "(<{0}>)"}}, "x", 201},
          // Nothing outside the collection is covered.
          {"PUT", "/dav/f", {}, "x", 204}}},
        {"depth_zero_on_a_collection_guards_its_members_list",
         {{"LOCK", "/dav/d/", kDepth0, kExclusive, 200},
          {"PUT", "/dav/d/m", {}, "x", 204},
          {"PUT", "/dav/d/new", {}, "x", 423},
          // The token names the collection's lock: a list tagged with it.
          {"PUT", "/dav/d/new", {{"If", "<{url}/dav/d/> (<{0}>)"}}, "x", 201},
          // A member leaving changes the list too.
          {"DELETE", "/dav/d/m", {}, "", 423},
          {"MOVE", "/dav/d/m", {{"Destination", "/dav/out"}}, "", 423},
          {"MOVE", "/dav/f", {{"Destination", "/dav/d/m"}}, "", 204},
          {"DELETE", "/dav/d/m", {{"If", "</dav/d/> (<{0}>)"}}, "", 204}}},
        {"a_locked_member_keeps_its_collection",
         {{"LOCK", "/dav/d/m", {}, kExclusive, 200},
          {"DELETE", "/dav/d/", {}, "", 423},
          {"MOVE", "/dav/d/", {{"Destination", "/dav/e/"}}, "", 423},
          {"MOVE", "/dav/f", {{"Destination", "/dav/d/"}}, "", 423},
          {"DELETE", "/dav/d/", {{"If", "</dav/d/m> (<{0}>)"}}, "", 204}}},
        {"copy_and_move_onto_a_locked_file",
         {{"LOCK", "/dav/f", {}, kExclusive, 200},
          {"COPY", "/dav/d/m", {{"Destination", "/dav/f"}}, "", 423},
          {"MOVE", "/dav/d/m", {{"Destination", "{url}/dav/f"}}, "", 423},
          // Reading the locked file as the source is no change.
          {"COPY", "/dav/f", {{"Destination", "/dav/copy"}}, "", 201},
          {"COPY",
           "/dav/d/m",
           {{"Destination", "/dav/f"}, {"If", "<{url}/dav/f> (<{0}>)"}},
           "",
           204}}},
        {"if_header_forms",
         {{"PUT", "/dav/f", {{"If", "(<opaquetoken:bogus>)"}}, "x", 412},
          {"PUT", "/dav/f", {{"If", "(Not <opaquetoken:bogus>)"}}, "x", 204},
          {"PUT", "/dav/f", {{"If", "([\"no-such-tag\"])"}}, "x", 412},
          {"PUT", "/dav/f", {{"If", "([{etag}])"}}, "x", 204},
          {"PUT", "/dav/f", {{"If", "(Not [{etag}])"}}, "x", 412},
          {"PUT", "/dav/f", {{"If", "(<DAV:no-lock>) (Not <DAV:no-lock>)"}}, "x", 204},
          {"PUT", "/dav/f", {{"If", "</dav/d/m> ([{etag}])"}}, "x", 412},
          {"PUT", "/dav/f", {{"If", "(<opaquetoken:bogus>"}}, "x", 400},
          {"PUT", "/dav/f", {{"If", "()"}}, "x", 400},
          {"LOCK", "/dav/f", {}, kExclusive, 200},
          // Holds, but submits no token of the lock.
          {"PUT", "/dav/f", {{"If", "(<opaquetoken:bogus>) (Not <DAV:no-lock>)"}}, "x", 423},
          // The token with a wrong entity tag: the list fails.
          {"PUT", "/dav/f", {{"If", "(<{0}> [\"no-such-tag\"])"}}, "x", 412},
          {"PUT", "/dav/f", {{"If", "(<{0}> [{etag}])"}}, "x", 204},
          // A token under Not submits nothing.
          {"PUT", "/dav/f", {{"If", "(Not <{0}>) (Not <DAV:no-lock>)"}}, "x", 423}}},
        {"refresh_keeps_the_token_and_unlock_needs_one",
         {{"LOCK", "/dav/f", {{"Timeout", "Second-3600"}}, kExclusive, 200},
          {"LOCK", "/dav/f", {{"If", "(<{0}>)"}, {"Timeout", "Infinite"}}, "", 200},
          {"LOCK", "/dav/f", {{"If", "(<opaquetoken:bogus>)"}}, "", 412},
          {"LOCK", "/dav/d/m", {{"If", "(<{0}>)"}}, "", 412},
          {"UNLOCK", "/dav/f", {{"Lock-Token", "<opaquetoken:bogus>"}}, "", 409},
          {"UNLOCK", "/dav/d/m", {{"Lock-Token", "<{0}>"}}, "", 409},
          {"UNLOCK", "/dav/f", {}, "", 400},
          {"UNLOCK", "/dav/f", {{"Lock-Token", "<{0}>"}}, "", 204},
          {"UNLOCK", "/dav/f", {{"Lock-Token", "<{0}>"}}, "", 409},
          {"PUT", "/dav/f", {}, "x", 204}}},
        {"an_owner_too_long_to_keep",
         {{"LOCK",
           "/dav/f",
           {},
           lockinfo("exclusive", "<D:owner>" + std::string(5000, 'o') + "</D:owner>"),
           400},
          {"PUT", "/dav/f", {}, "x", 204}}},
        {"lock_null_resource_stays_locked",
         {{"LOCK", "/dav/new", {}, kExclusive, 201},
          {"PUT", "/dav/new", {}, "x", 423},
          {"PUT", "/dav/new", {{"If", "(<{0}>)"}}, "x", 204}}},
    };
    for (const LockCase& c : cases) run(c);
}

// The Timeout asked for is granted up to 3600 seconds, and PROPFIND must then show the lock that
// LOCK returned.
TEST_F(EnforcedLocks, TimeoutsUpToAnHourAndTheLockIsDiscovered) {
    struct Case {
        const char* asked;  // Timeout field, "" for none
        const char* granted;
    };
    // Second-7200 is cut to 3600. In "Infinite, Second-60" the first entry counts, and Infinite is
    // cut to 3600 as well, so the 60 has no effect. No field at all gives the full hour.
    const Case cases[] = {
        {"", "Second-3600"},
        {"Second-3600", "Second-3600"},
        {"Second-7200", "Second-3600"},
        {"Infinite, Second-60", "Second-3600"},
        {"Second-60", "Second-60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Headers fields;
        // An empty string means that no Timeout field is sent, not that an empty one is.
        if (*c.asked) fields.emplace_back("Timeout", c.asked);
        RawResponse r = send("LOCK", "/dav/f", fields, kExclusive);
        // Fatal, as the rest of the round needs the token of a granted lock.
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.field("Timeout"), c.granted);
        const std::string token = r.field("Lock-Token").value_or("");

        RawResponse found = send("PROPFIND", "/dav/f", {{"Depth", "0"}},
                                 "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                                 "<D:lockdiscovery/></D:prop></D:propfind>");
        EXPECT_EQ(found.status, 207);
        // The header has the token in angle brackets, the property has it bare. substr drops the
        // first and last character: "<abc>" has size 5, so substr(1, 3) gives "abc".
        EXPECT_NE(found.body.find("<D:locktoken><D:href>" + token.substr(1, token.size() - 2)),
                  std::string::npos)
            << found.body;
        EXPECT_NE(found.body.find("<D:lockroot><D:href>/dav/f</D:href>"), std::string::npos);
        // Needed for the next round, whose exclusive LOCK on the same file would otherwise get
        // 423. After the last round it leaves f unlocked for the check below.
        EXPECT_EQ(send("UNLOCK", "/dav/f", {{"Lock-Token", token}}).status, 204);
    }
    // Without a body PROPFIND asks for all properties; the lock property is still listed, but as
    // an empty element.
    RawResponse none = send("PROPFIND", "/dav/f", {{"Depth", "0"}});
    EXPECT_NE(none.body.find("<D:lockdiscovery/>"), std::string::npos) << none.body;
}

// The pages hold no lock tokens: whatever a lock covers is refused with a
// reason that names the holder and the end of the lock.
TEST_F(EnforcedLocks, TheEditorIsToldWhoHoldsTheLock) {
    // The string holds one backslash. The pattern below needs four in the source: C++ turns them
    // into two, which the regex reads as one literal backslash.
    const std::string owner = "<D:owner><D:href>WORKGROUP\\tester</D:href></D:owner>";
    RawResponse locked = send("LOCK", "/dav/d/m", {}, lockinfo("exclusive", owner));
    ASSERT_EQ(locked.status, 200);
    EXPECT_NE(locked.body.find(owner), std::string::npos);

    // The end of the lock depends on the clock, so only its hh:mm form is checked.
    const std::regex reason(
        "Locked by WORKGROUP\\\\tester until [0-2][0-9]:[0-5][0-9] \u2014 another program is "
        "editing this file");
    struct Case {
        const char* method;
        const char* target;
    };
    // The lock on d/m must be noticed wherever the file is touched: as the target itself, inside a
    // deleted directory, as the source of a move, and as the destination of one. In the last row f
    // is not locked, only the file it would replace.
    const Case cases[] = {
        {"POST", "/api/file?path=d/m"},
        {"POST", "/api/upload?path=d/m&replace=1"},
        {"POST", "/api/delete?path=d/m"},
        {"POST", "/api/delete?path=d"},  // a locked member inside
        {"POST", "/api/move?path=d/m&to=moved"},
        {"POST", "/api/move?path=f&to=d/m&replace=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        RawResponse r = send(c.method, c.target, {}, "new text");
        EXPECT_EQ(r.status, 423);
        // regex_match has to cover the whole body, so nothing may stand before or after the
        // reason.
        EXPECT_TRUE(std::regex_match(r.body, reason)) << r.body;
    }
    // Read from disk after all six requests, two of which would have written new content and one
    // moved "F" over it.
    EXPECT_EQ(read_file(root() / "d" / "m"), "M");
    // Reading and other files are not refused.
    EXPECT_EQ(send("GET", "/api/file?path=d/m").status, 200);
    EXPECT_EQ(send("POST", "/api/file?path=f", {}, "new").status, 200);

    // Kept with its angle brackets, because UNLOCK wants it back in the same form.
    const std::string token = locked.field("Lock-Token").value_or("");
    EXPECT_EQ(send("UNLOCK", "/dav/d/m", {{"Lock-Token", token}}).status, 204);
    // The request refused with 423 above now succeeds, which shows that the lock was the only
    // obstacle.
    EXPECT_EQ(send("POST", "/api/file?path=d/m", {}, "saved").status, 200);
    EXPECT_EQ(read_file(root() / "d" / "m"), "saved");
}

}  // namespace
}  // namespace orvi::test
