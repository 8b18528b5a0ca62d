// LOCK and UNLOCK over a real socket: every lock is granted, the token
// carries the lock's depth and scope, and nothing else is ever refused
// because of a lock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/dav_script.hpp"
#include "webdav/xml.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;
const std::string kExclusive = lockinfo("exclusive");
const std::string kShared = lockinfo("shared");

// The token in the body's locktoken element, or "" without one.
std::string body_token(const std::string& body) {
    // Static, so the pattern is compiled once for all calls. [^<]* ends at the closing tag, and
    // group 1 is the bare token. The pattern fits only the D: prefix with no blanks between the
    // elements, which is how the server writes its answer.
    static const std::regex token("<D:locktoken><D:href>([^<]*)</D:href></D:locktoken>");
    std::smatch m;
    return std::regex_search(body, m, token) ? m[1].str() : std::string();
}

// Builds the complete body expected for a granted lock, so tests can compare it byte for byte. The
// owner is put in as it stands: pass the whole D:owner element, or "" when the answer must have
// none. The token has to come from the answer under test, since a new one cannot be known
// beforehand.
std::string activelock_of(std::string_view scope, std::string_view depth, std::string_view owner,
                          std::string_view timeout, std::string_view token, std::string_view root) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
           "<D:prop xmlns:D=\"DAV:\"><D:lockdiscovery><D:activelock>"
           "<D:locktype><D:write/></D:locktype><D:lockscope><D:" +
           std::string(scope) + "/></D:lockscope><D:depth>" + std::string(depth) + "</D:depth>" +
           std::string(owner) + "<D:timeout>" + std::string(timeout) +
           "</D:timeout><D:locktoken><D:href>" + std::string(token) +
           "</D:href></D:locktoken><D:lockroot><D:href>" + std::string(root) +
           "</D:href></D:lockroot></D:activelock></D:lockdiscovery></D:prop>\n";
}

// Locks here are granted without being enforced, so tests can lock the same file again and again
// without unlocking it.
class DavLock : public GuestDavFixture {
protected:
    // umask 0, so the mode the server asks for is the mode seen.
    void SetUp() override {
        // Set before the base set-up so that it holds for all the server does. The umask belongs
        // to the whole process; without restoring it in TearDown, later tests in the same program
        // would create their files with 0.
        old_umask_ = ::umask(0);
        GuestDavFixture::SetUp();
        write_file(root() / "f", "F");
        fs::create_directory(root() / "d");
    }
    void TearDown() override { ::umask(old_umask_); }

    // A granted lock: the answer's form, and its token.
    std::string expect_granted(const RawResponse& r) {
        // The status is left to the caller, because both 200 and 201 grant a lock. These checks do
        // not stop the test: if one fails, the token found is still returned, or "" if there was
        // none.
        EXPECT_EQ(r.field("Content-Type"), "application/xml; charset=utf-8");
        // The other checks search for pieces of text and would pass on a body with broken markup
        // around them.
        EXPECT_TRUE(webdav::parse_xml(r.body)) << "not well-formed:\n" << r.body;
        const std::string token = body_token(r.body);
        EXPECT_TRUE(token.starts_with("opaquetoken:")) << r.body;
        return token;
    }

    mode_t old_umask_ = 0;
};

// Without Depth and Timeout fields the lock gets infinite depth and 120 seconds.
TEST_F(DavLock, NewLockAnswer) {
    RawResponse r = send("LOCK", "/dav/f", {}, kExclusive);
    EXPECT_EQ(r.status, 200);
    const std::string token = expect_granted(r);
    // The header wraps the token in angle brackets; the body has it bare.
    EXPECT_EQ(r.field("Lock-Token"), "<" + token + ">");
    EXPECT_EQ(r.field("Timeout"), "Second-120");
    EXPECT_EQ(r.body, activelock_of("exclusive", "infinity", "", "Second-120", token, "/dav/f"));
}

TEST_F(DavLock, UnmappedUrlBecomesAnEmptyFile) {
    struct Case {
        const char* target;
        int status;
        const char* lockroot;
    };
    // The order matters: the first row creates new.txt and gets 201, so the second finds it and
    // gets 200. The lock root keeps the URL's form, with %20 left encoded and no slash added to
    // /dav/d; only /dav itself becomes /dav/.
    const Case cases[] = {
        {"/dav/new.txt", 201, "/dav/new.txt"},
        {"/dav/new.txt", 200, "/dav/new.txt"},  // exists now
        {"/dav/f", 200, "/dav/f"},
        {"/dav/d/", 200, "/dav/d/"},
        {"/dav/d", 200, "/dav/d"},
        {"/dav/", 200, "/dav/"},
        {"/dav", 200, "/dav/"},
        {"/dav/sp%20ace", 201, "/dav/sp%20ace"},
        {"/dav/d/inner", 201, "/dav/d/inner"},
        // No parent collection to create it in.
        {"/dav/none/x", 409, nullptr},
        {"/dav/f/x", 409, nullptr},
        // A lock creates files only, never a collection.
        {"/dav/none/", 409, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RawResponse r = send("LOCK", c.target, {}, kExclusive);
        EXPECT_EQ(r.status, c.status);
        // A row without a lock root is a refusal: no body and no token. The continue also keeps
        // the null pointer away from the std::string built below.
        if (!c.lockroot) {
            EXPECT_EQ(r.body, "");
            EXPECT_FALSE(r.field("Lock-Token"));
            continue;
        }
        expect_granted(r);
        EXPECT_NE(r.body.find("<D:lockroot><D:href>" + std::string(c.lockroot) + "</D:href>"),
                  std::string::npos)
            << r.body;
    }
    // The names as they are on disk, so sp%20ace from the URL is looked up with a real blank.
    for (const char* made : {"new.txt", "sp ace", "d/inner"}) {
        SCOPED_TRACE(made);
        struct stat st;
        // Fatal, because st is filled only if stat succeeds.
        ASSERT_EQ(::stat((root() / made).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        // 07777 strips the file type and keeps the permission bits. With the umask at 0, the 0600
        // seen is exactly what the server asked for.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Locking an existing file leaves its content alone, and the refused rows have not created the
    // missing parent.
    EXPECT_EQ(read_file(root() / "f"), "F");
    EXPECT_FALSE(fs::exists(root() / "none"));
}

TEST_F(DavLock, DepthAndScopeGoIntoTheToken) {
    struct Case {
        const char* name;
        Headers headers;
        // A reference, so a row must name a string that outlives the table, as kExclusive and
        // kShared do. A lockinfo() call written into a row would leave it dangling.
        const std::string& body;
        int status;
        const char* suffix;
        const char* depth;
        const char* scope;
    };
    // Only 0 and infinity, in any case of letters, are depths for a lock. Depth 1, valid for
    // PROPFIND, gets 400 just as the unknown 2 does.
    const std::vector<Case> cases = {
        {"defaults", {}, kExclusive, 200, "/I/E", "infinity", "exclusive"},
        {"depth_0_shared", {{"Depth", "0"}}, kShared, 200, "/0/S", "0", "shared"},
        {"depth_0_exclusive", {{"Depth", "0"}}, kExclusive, 200, "/0/E", "0", "exclusive"},
        {"infinity_shared", {{"Depth", "infinity"}}, kShared, 200, "/I/S", "infinity", "shared"},
        {"infinity_any_case", {{"Depth", "Infinity"}}, kShared, 200, "/I/S", "infinity", "shared"},
        {"depth_1", {{"Depth", "1"}}, kExclusive, 400, nullptr, nullptr, nullptr},
        {"depth_unknown", {{"Depth", "2"}}, kExclusive, 400, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send("LOCK", "/dav/f", c.headers, c.body);
        EXPECT_EQ(r.status, c.status);
        // No suffix marks the rows that are refused; their depth and scope are null and must not
        // be reached.
        if (!c.suffix) {
            EXPECT_EQ(r.body, "");
            continue;
        }
        const std::string token = expect_granted(r);
        EXPECT_TRUE(token.ends_with(c.suffix)) << token;
        EXPECT_NE(r.body.find("<D:depth>" + std::string(c.depth) + "</D:depth>"),
                  std::string::npos);
        EXPECT_NE(r.body.find("<D:lockscope><D:" + std::string(c.scope) + "/></D:lockscope>"),
                  std::string::npos);
    }
}

TEST_F(DavLock, TimeoutIsCapped) {
    struct Case {
        const char* header;  // nullptr: no Timeout field
        const char* granted;
    };
    // The first entry of a list counts: "Infinite, Second-30" is cut to 120, while "Second-30,
    // Infinite" gives 30. A value that cannot be read is treated like a missing field and gives
    // 120.
    const Case cases[] = {
        {nullptr, "Second-120"},
        {"Second-3600", "Second-120"},
        {"Second-60", "Second-60"},
        {"Infinite, Second-30", "Second-120"},
        {"Second-30, Infinite", "Second-30"},
        {"Second-abc", "Second-120"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header ? c.header : "(none)");
        Headers headers;
        if (c.header) headers.emplace_back("Timeout", c.header);
        // All rounds lock the same file exclusively and none unlocks it, which works only because
        // these locks never conflict.
        RawResponse r = send("LOCK", "/dav/f", headers, kExclusive);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.field("Timeout"), c.granted);
        // The granted time stands in the header and in the body, and both must agree.
        EXPECT_NE(r.body.find("<D:timeout>" + std::string(c.granted) + "</D:timeout>"),
                  std::string::npos);
    }
}

TEST_F(DavLock, OwnerIsEchoed) {
    struct Case {
        const char* name;
        const char* sent;  // inside lockinfo
        const char* echoed;
    };
    // The owner comes back rebuilt from the parsed XML, not copied. White space around the child
    // element goes, and a prefix such as x: is replaced by an xmlns attribute on the element. An
    // element in no namespace gets xmlns="" instead. Escaped characters must come back escaped,
    // also the quotes inside a namespace name.
    const Case cases[] = {
        {"none", "", ""},
        {"text", "<D:owner>litmus test suite</D:owner>", "<D:owner>litmus test suite</D:owner>"},
        {"escaped_text", "<D:owner>A &amp; B &lt;c&gt;</D:owner>",
         "<D:owner>A &amp; B &lt;c&gt;</D:owner>"},
        {"href", "<D:owner>\n  <D:href>http://example.org/~u</D:href>\n</D:owner>",
         "<D:owner><D:href>http://example.org/~u</D:href></D:owner>"},
        {"empty", "<D:owner/>", "<D:owner/>"},
        {"foreign_namespace",
         "<D:owner><x:who xmlns:x=\"urn:x:&quot;q&quot;\">me</x:who></D:owner>",
         "<D:owner><who xmlns=\"urn:x:&quot;q&quot;\">me</who></D:owner>"},
        {"no_namespace", "<D:owner><who>me</who><D:href>h</D:href></D:owner>",
         "<D:owner><who xmlns=\"\">me</who><D:href>h</D:href></D:owner>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send("LOCK", "/dav/f", {}, lockinfo("exclusive", c.sent));
        EXPECT_EQ(r.status, 200);
        const std::string token = expect_granted(r);
        // The whole body is compared, so the row "none" also proves that no empty owner element is
        // added.
        EXPECT_EQ(r.body,
                  activelock_of("exclusive", "infinity", c.echoed, "Second-120", token, "/dav/f"));
    }

    // DAV: as the default namespace, as many clients write it.
    RawResponse r = send("LOCK", "/dav/f", {},
                         "<lockinfo xmlns=\"DAV:\"><lockscope><shared/></lockscope>"
                         "<locktype><write/></locktype><owner>me</owner></lockinfo>");
    // Elements are recognised by namespace and not by prefix; the answer uses D: although the
    // request had no prefix.
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("<D:lockscope><D:shared/></D:lockscope><D:depth>infinity</D:depth>"
                          "<D:owner>me</D:owner>"),
              std::string::npos)
        << r.body;
}

// The target does not exist, and an accepted LOCK would create it. A file left there would show
// that a bad body had been acted on.
TEST_F(DavLock, BodyThatIsNoLockinfo) {
    struct Case {
        const char* name;
        // Owns its text, because some rows are built by lockinfo() and the temporary would be gone
        // before the loop runs.
        std::string body;
        int status;
    };
    // A body that is readable text but no write lock request gets 400, also when the element names
    // are right and only the DAV: namespace is missing. The byte 0xff cannot occur in UTF-8, and
    // that row gets 415 instead.
    const std::vector<Case> cases = {
        {"not_xml", "this is not xml", 400},
        {"unclosed", "<D:lockinfo xmlns:D=\"DAV:\">", 400},
        {"other_document", "<D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>", 400},
        {"no_namespace",
         "<lockinfo><lockscope><exclusive/></lockscope><locktype><write/></locktype></lockinfo>",
         400},
        {"no_lockscope",
         "<D:lockinfo xmlns:D=\"DAV:\"><D:locktype><D:write/></D:locktype></D:lockinfo>", 400},
        {"no_locktype",
         "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:shared/></D:lockscope></D:lockinfo>", 400},
        {"empty_lockscope", lockinfo("nothing"), 400},
        {"not_a_write_lock",
         "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:shared/></D:lockscope>"
         "<D:locktype><D:read/></D:locktype></D:lockinfo>",
         400},
        {"not_utf8", lockinfo("exclusive", "<D:owner>\xff</D:owner>"), 415},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send("LOCK", "/dav/refused", {}, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, "");
        EXPECT_FALSE(r.field("Lock-Token"));
        EXPECT_FALSE(fs::exists(root() / "refused"));
    }
}

TEST_F(DavLock, LocksNeverConflictAndNeverRefuse) {
    RawResponse first = send("LOCK", "/dav/f", {}, kExclusive);
    RawResponse second = send("LOCK", "/dav/f", {}, kExclusive);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(second.status, 200);
    // Two exclusive locks on one file are both granted, but each has a token of its own.
    EXPECT_NE(expect_granted(first), expect_granted(second));
    // Covers all of /dav/d/, so the PUT into it and its DELETE below would be refused if locks
    // were enforced.
    EXPECT_EQ(send("LOCK", "/dav/d/", {{"Depth", "infinity"}}, kExclusive).status, 200);

    // None of the tokens is needed for a change.
    EXPECT_EQ(send("PUT", "/dav/f", {}, "changed").status, 204);
    EXPECT_EQ(read_file(root() / "f"), "changed");
    EXPECT_EQ(send("PUT", "/dav/d/new", {}, "new").status, 201);
    EXPECT_EQ(send("DELETE", "/dav/d/").status, 204);
    EXPECT_FALSE(fs::exists(root() / "d"));
}

TEST_F(DavLock, Refresh) {
    // No LOCK in this test handed out this token. It is accepted all the same, because depth 0 and
    // scope shared are read from its ending /0/S; the answers below are built from just that.
    const std::string token = "opaquetoken:0d1f6c2a-3b4e-4c5d-9e6f-7a8b9c0d1e2f/0/S";
    struct Case {
        const char* name;
        Headers headers;
        int status;
        const char* timeout;
    };
    // The If header is searched for a token that starts with opaquetoken:, with or without a URL
    // before the list. The last row offers a urn:uuid token and an entity tag, neither of which
    // will do, so it gets 400.
    const std::vector<Case> cases = {
        {"plain", {{"If", "(<" + token + ">)"}}, 200, "Second-120"},
        {"tagged", {{"If", "<http://127.0.0.1/dav/f> (<" + token + ">)"}}, 200, "Second-120"},
        {"timeout_capped",
         {{"If", "(<" + token + ">)"}, {"Timeout", "Second-3600"}},
         200,
         "Second-120"},
        {"timeout_kept", {{"If", "(<" + token + ">)"}, {"Timeout", "Second-45"}}, 200, "Second-45"},
        // A refresh's Depth is not looked at.
        {"depth_ignored", {{"If", "(<" + token + ">)"}, {"Depth", "1"}}, 200, "Second-120"},
        {"no_if", {}, 400, nullptr},
        {"no_token_of_ours", {{"If", "(<urn:uuid:1>) ([\"etag\"])"}}, 400, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent without a body, which makes it a refresh. With no If field either, there is no lock
        // to refresh and the answer is 400.
        RawResponse r = send("LOCK", "/dav/f", c.headers);
        EXPECT_EQ(r.status, c.status);
        if (!c.timeout) {
            EXPECT_EQ(r.body, "");
            continue;
        }
        // RFC 4918 9.10.1: no Lock-Token on a refresh; no new lock was made.
        EXPECT_FALSE(r.field("Lock-Token"));
        EXPECT_EQ(expect_granted(r), token);
        EXPECT_EQ(r.field("Timeout"), c.timeout);
        // The owner is expected to be empty, as the token carries only depth and scope.
        EXPECT_EQ(r.body, activelock_of("shared", "0", "", c.timeout, token, "/dav/f"));
    }

    // A refresh of a lock made here reads the lock back from its token.
    RawResponse made = send("LOCK", "/dav/d/", {{"Depth", "infinity"}}, kShared);
    // This token ends in /I/S. The refresh below sends neither depth nor scope, yet its answer
    // must again say infinity and shared.
    const std::string mine = expect_granted(made);
    RawResponse again = send("LOCK", "/dav/d/", {{"If", "(<" + mine + ">)"}});
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.body, activelock_of("shared", "infinity", "", "Second-120", mine, "/dav/d/"));

    // A refresh creates nothing.
    EXPECT_EQ(send("LOCK", "/dav/missing", {{"If", "(<" + token + ">)"}}).status, 200);
    EXPECT_FALSE(fs::exists(root() / "missing"));
}

// With nothing recorded there is nothing to miss: UNLOCK answers 204 for a token already given
// back, one never issued, no token at all, and a file that does not exist.
TEST_F(DavLock, UnlockAlwaysSucceeds) {
    const std::string token = expect_granted(send("LOCK", "/dav/f", {}, kExclusive));
    const std::vector<std::pair<const char*, Headers>> cases = {
        {"/dav/f", {{"Lock-Token", "<" + token + ">"}}},
        {"/dav/f", {{"Lock-Token", "<" + token + ">"}}},  // again
        {"/dav/f", {{"Lock-Token", "<opaquetoken:never-issued/I/E>"}}},
        {"/dav/f", {}},
        {"/dav/missing", {{"Lock-Token", "<" + token + ">"}}},
    };
    for (const auto& [target, headers] : cases) {
        SCOPED_TRACE(target);
        RawResponse r = send("UNLOCK", target, headers);
        EXPECT_EQ(r.status, 204);
        EXPECT_EQ(r.body, "");
    }
    // Unlike LOCK on an unmapped URL, UNLOCK must not leave a file behind.
    EXPECT_FALSE(fs::exists(root() / "missing"));
}

}  // namespace
}  // namespace orvi::test
