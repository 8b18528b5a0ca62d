// PROPFIND and PROPPATCH over a real socket. Answers are read with expat
// directly (not with the service's own reader), so prefixes and their
// declarations are checked the way a client resolves them.
#include <expat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/server_fixture.hpp"
#include "webdav/propfind_parts.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// The trailing colon belongs to the namespace URI itself, so a key built from it reads
// "urn:schemas-microsoft-com: Win32FileAttributes", with the colon kept before the separating
// space.
constexpr std::string_view kMs = "urn:schemas-microsoft-com:";

// One property of one resource. The status stays 0 until the enclosing propstat closes, because
// only then is it copied in from the parser.
struct PropResult {
    int status = 0;
    std::string text;
    std::vector<std::string> children;  // "ns local" of each child element
};

// A multistatus answer: per href, per "ns local" property name.
struct Multistatus {
    bool well_formed = false;
    std::vector<std::string> hrefs;  // in document order
    // An href whose response carries no properties still has an entry here, so counting a key
    // tells whether the resource was listed at all.
    std::map<std::string, std::map<std::string, PropResult>> props;

    // Gives nullptr both for an href that was not listed and for a property the href does not
    // carry. The pointer leads into props, so it is valid only until this object is reassigned or
    // destroyed.
    const PropResult* prop(const std::string& href, const std::string& name) const {
        auto r = props.find(href);
        if (r == props.end()) return nullptr;
        auto p = r->second.find(name);
        return p == r->second.end() ? nullptr : &p->second;
    }
    // An href that was not listed gives an empty set, the same as a listed one with no property of
    // that status.
    std::set<std::string> names(const std::string& href, int status) const {
        std::set<std::string> out;
        if (auto r = props.find(href); r != props.end())
            for (const auto& [name, p] : r->second)
                if (p.status == status) out.insert(name);
        return out;
    }
};

// Turns an answer into a Multistatus by tracking the path of open elements. The depths are fixed:
// multistatus, response, propstat, prop, then the property, then its children. Inside a propstat
// the status may come after the properties, so these wait in pending_ and get their status when
// the propstat closes. The href must come before the propstats of its response, since results are
// filed under the last one read.
class MultistatusParser {
public:
    static Multistatus parse(const std::string& body) {
        MultistatusParser self;
        // With a space as separator expat reports each name as "uri local", or as the bare local
        // name when there is no namespace. A prefix without a declaration is a parse error, so it
        // shows up as well_formed being false.
        XML_Parser p = XML_ParserCreateNS(nullptr, ' ');
        XML_SetUserData(p, &self);
        XML_SetElementHandler(p, on_start, on_end);
        XML_SetCharacterDataHandler(p, on_text);
        // The whole body is handed over as the final piece, so a document that stops early, or an
        // empty one, counts as malformed. What was read before the error stays in out_.
        self.out_.well_formed =
            XML_Parse(p, body.data(), int(body.size()), XML_TRUE) == XML_STATUS_OK;
        XML_ParserFree(p);
        // The move is needed because a member of a local object is not moved implicitly on return;
        // without it all the maps would be copied.
        return std::move(self.out_);
    }

private:
    static void XMLCALL on_start(void* u, const XML_Char* name, const XML_Char**) {
        auto& s = *static_cast<MultistatusParser*>(u);
        const std::string n = name;
        // The new element is not on the stack yet, so four open elements ending in prop mean that
        // this one is a property. In on_end the same property is still on the stack, which is why
        // the size tested there is 5.
        if (s.stack_.size() == 4 && s.stack_[3] == "DAV: prop") {
            s.pending_.push_back({n, {}});
        } else if (s.stack_.size() == 5 && s.stack_[3] == "DAV: prop") {
            // Only direct children are noted. In a resourcetype the collection element is seen
            // with five elements open and recorded; anything nested deeper has six or more and is
            // passed over.
            s.pending_.back().second.children.push_back(n);
        }
        s.stack_.push_back(n);
        // Text restarts at every start tag and not at end tags, so a property that has child
        // elements keeps only what follows its last start tag: <a>x<b>y</b>z</a> gives "yz" for a.
        s.text_.clear();
    }
    static void XMLCALL on_end(void* u, const XML_Char*) {
        auto& s = *static_cast<MultistatusParser*>(u);
        const std::string n = s.stack_.back();
        // The size test accepts only the href directly under a response. An href nested inside a
        // property value sits deeper and must not start a new resource.
        if (n == "DAV: href" && s.stack_.size() == 3) {
            s.href_ = s.text_;
            s.out_.hrefs.push_back(s.href_);
            // Indexing alone creates the entry, so a resource appears in props even if no property
            // follows.
            s.out_.props[s.href_];
        } else if (n == "DAV: status" && s.stack_.size() == 4) {
            // Takes the number after the first space: "HTTP/1.1 200 OK" leaves "200 OK", and stoi
            // stops at the next space with 200. Size 4 means a status inside a propstat; one
            // directly under a response is ignored.
            s.status_ = std::stoi(s.text_.substr(s.text_.find(' ') + 1));
        } else if (n == "DAV: propstat") {
            // The status now known is applied to every property collected since the previous
            // propstat. If a name occurs twice for one href, the later one replaces the earlier.
            for (auto& [name, p] : s.pending_) {
                p.status = s.status_;
                s.out_.props[s.href_][name] = p;
            }
            s.pending_.clear();
        } else if (s.stack_.size() == 5 && s.stack_[3] == "DAV: prop") {
            s.pending_.back().second.text = s.text_;
        }
        s.stack_.pop_back();
    }
    // Expat may deliver one run of text in several calls, for example around an entity, and the
    // pieces are not null-terminated. Hence the append with an explicit length.
    static void XMLCALL on_text(void* u, const XML_Char* t, int len) {
        static_cast<MultistatusParser*>(u)->text_.append(t, std::size_t(len));
    }

    Multistatus out_;
    // Names of the open elements, outermost first; index 3 is the prop element while a property is
    // being read.
    std::vector<std::string> stack_;
    std::string text_, href_;
    int status_ = 0;
    // Properties of the propstat being read. The last entry is the one currently open, to which
    // children and text are added.
    std::vector<std::pair<std::string, PropResult>> pending_;
};

// Builds keys in the form the parser produces: dav({"getetag"}) holds "DAV: getetag".
std::set<std::string> dav(std::initializer_list<const char*> locals, std::string_view ns = "DAV:") {
    std::set<std::string> out;
    for (const char* l : locals) out.insert(std::string(ns) + " " + l);
    return out;
}

// The exact set for a plain file. The tests compare whole sets, so a property added to or dropped
// from allprop has to be changed here as well; directories and other clients are derived from this
// set.
const std::set<std::string> kAllpropFile =
    dav({"creationdate", "displayname", "getcontentlength", "getcontenttype", "getetag",
         "getlastmodified", "lockdiscovery", "resourcetype", "supportedlock"});

class DavPropfind : public GuestDavFixture {
protected:
    // f.txt "hello", .hidden, d/x, d/sub/y, "a b/é.txt"
    void SetUp() override {
        write("f.txt", "hello");
        write(".hidden", "");
        fs::create_directories(root() / "d" / "sub");
        write("d/x", "X");
        write("d/sub/y", "Y");
        fs::create_directories(root() / "a b");
        // The two bytes are é in UTF-8, expected in hrefs as %C3%A9. A hex escape runs on as long
        // as hex digits follow, so the dot after A9 is what ends it.
        write("a b/\xC3\xA9.txt", "e");
        // The base set-up runs last, when the tree is already in place; root() is usable before
        // it.
        GuestDavFixture::SetUp();
    }

    // Replaces an existing file. The stream is a temporary, so the data is flushed and the file
    // closed when the statement ends. The parent directory must exist already.
    void write(const std::string& rel, const std::string& text) {
        std::ofstream(root() / rel) << text;
    }

    // For tests that need only the parsed answer; those that look at header fields or raw prefixes
    // call send themselves. The checks are not fatal, so a bad answer is recorded as a failure and
    // what could be parsed is still returned.
    Multistatus propfind(std::string_view target, Headers fields = {}, std::string_view body = {}) {
        RawResponse r = send("PROPFIND", target, fields, body);
        EXPECT_EQ(r.status, 207) << target;
        Multistatus m = MultistatusParser::parse(r.body);
        EXPECT_TRUE(m.well_formed) << r.body;
        return m;
    }
};

TEST_F(DavPropfind, DepthRows) {
    // The members of the root without the root itself, which is what a request without a Depth
    // field is expected to list.
    const std::set<std::string> members = {"/dav/f.txt", "/dav/.hidden", "/dav/d/", "/dav/a%20b/"};
    std::set<std::string> with_root = members;
    with_root.insert("/dav/");
    std::set<std::string> tree = with_root;
    tree.insert({"/dav/d/x", "/dav/d/sub/", "/dav/d/sub/y", "/dav/a%20b/%C3%A9.txt"});
    const Headers litmus = {{"X-Litmus", "props: 3 (propfind_d0)"}};

    struct Case {
        const char* name;
        const char* target;
        Headers headers;
        std::set<std::string> hrefs;
    };
    // A missing Depth and an unknown value such as 2 both list the members but not the collection,
    // so on a file the missing field gives no href at all. A directory asked for without its slash
    // is still reported with one. Unlimited depth is answered here only because the rows add the
    // X-Litmus field.
    const std::vector<Case> cases = {
        {"root_depth_0", "/dav/", {{"Depth", "0"}}, {"/dav/"}},
        {"root_depth_1", "/dav/", {{"Depth", "1"}}, with_root},
        {"root_no_slash", "/dav", {{"Depth", "0"}}, {"/dav/"}},
        {"absent_collection", "/dav/", {}, members},
        {"other_value", "/dav/", {{"Depth", "2"}}, members},
        {"absent_file", "/dav/f.txt", {}, {}},
        {"file_depth_0", "/dav/f.txt", {{"Depth", "0"}}, {"/dav/f.txt"}},
        {"file_depth_1", "/dav/f.txt", {{"Depth", "1"}}, {"/dav/f.txt"}},
        {"dir_without_slash", "/dav/d", {{"Depth", "1"}}, {"/dav/d/", "/dav/d/x", "/dav/d/sub/"}},
        {"infinity_litmus", "/dav/", {{"Depth", "infinity"}, litmus[0]}, tree},
        {"Infinity_litmus", "/dav/", {{"Depth", "Infinity"}, litmus[0]}, tree},
        {"infinity_subtree",
         "/dav/d/",
         {{"Depth", "infinity"}, litmus[0]},
         {"/dav/d/", "/dav/d/x", "/dav/d/sub/", "/dav/d/sub/y"}},
        {"encoded_member",
         "/dav/a%20b/",
         {{"Depth", "1"}},
         {"/dav/a%20b/", "/dav/a%20b/%C3%A9.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send("PROPFIND", c.target, c.headers);
        ASSERT_EQ(r.status, 207);
        EXPECT_EQ(r.field("content-type"), "application/xml; charset=utf-8");
        EXPECT_EQ(r.field("cache-control"), "no-cache");
        EXPECT_EQ(r.field("pragma"), "no-cache");
        Multistatus m = MultistatusParser::parse(r.body);
        EXPECT_TRUE(m.well_formed) << r.body;
        // Compared as a set because the order of directory entries is not fixed. A set also hides
        // repeats, which is why the sizes are compared next.
        EXPECT_EQ(std::set<std::string>(m.hrefs.begin(), m.hrefs.end()), c.hrefs);
        EXPECT_EQ(m.hrefs.size(), c.hrefs.size()) << "an href listed twice";
    }
    // The resource comes first, before its members.
    EXPECT_EQ(propfind("/dav/d/", {{"Depth", "1"}}).hrefs.front(), "/dav/d/");
}

// The counterpart of the infinity rows in DepthRows: the same request without X-Litmus gets 501
// and an error body that is compared byte for byte.
TEST_F(DavPropfind, InfinityWithoutLitmusIsRefused) {
    for (const char* depth : {"infinity", "Infinity"}) {
        RawResponse r = send("PROPFIND", "/dav/", {{"Depth", depth}});
        EXPECT_EQ(r.status, 501) << depth;
        EXPECT_EQ(r.field("content-type"), "application/xml; charset=utf-8");
        EXPECT_EQ(r.body,
                  "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<D:error xmlns:D=\"DAV:\">\n"
                  "<D:propfind-finite-depth/>\n</D:error>\n");
    }
    // Only the first letter may differ in case.
    EXPECT_EQ(send("PROPFIND", "/dav/", {{"Depth", "INFINITY"}}).status, 207);
}

TEST_F(DavPropfind, Refusals) {
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        std::string body;
        int status;
    };
    // An opened propfind with the D prefix declared; the rows add children and the closing tag, so
    // each differs from a valid request in one point.
    const std::string pf = "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\">";
    // Some rows pair a fault with content that would do by itself: foreign_child has a valid
    // allprop beside a prop of another namespace, and doctype wraps a valid request. The
    // patch_missing body is valid, so its 404 comes from the target. An empty body is refused for
    // PROPPATCH, while PROPFIND takes it as allprop.
    const std::vector<Case> cases = {
        {"missing", "PROPFIND", "/dav/none", "", 404},
        {"not_xml", "PROPFIND", "/dav/", "allprop please", 400},
        {"wrong_root", "PROPFIND", "/dav/", "<D:propertyupdate xmlns:D=\"DAV:\"/>", 400},
        {"root_in_no_namespace", "PROPFIND", "/dav/", "<propfind><allprop/></propfind>", 400},
        {"empty_propfind", "PROPFIND", "/dav/", pf + "</D:propfind>", 400},
        {"unknown_child", "PROPFIND", "/dav/", pf + "<D:props/></D:propfind>", 400},
        {"include_only", "PROPFIND", "/dav/", pf + "<D:include/></D:propfind>", 400},
        {"foreign_child", "PROPFIND", "/dav/",
         pf + "<x:prop xmlns:x=\"urn:x\"/><D:allprop/></D:propfind>", 400},
        {"doctype", "PROPFIND", "/dav/",
         "<!DOCTYPE p [<!ENTITY e \"x\">]><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>",
         400},
        {"patch_missing", "PROPPATCH", "/dav/none",
         "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x/></D:prop></D:set>"
         "</D:propertyupdate>",
         404},
        {"patch_empty", "PROPPATCH", "/dav/f.txt", "", 400},
        {"patch_wrong_root", "PROPPATCH", "/dav/f.txt", pf + "<D:allprop/></D:propfind>", 400},
        {"patch_no_update", "PROPPATCH", "/dav/f.txt", "<D:propertyupdate xmlns:D=\"DAV:\"/>", 400},
        {"patch_set_without_prop", "PROPPATCH", "/dav/f.txt",
         "<D:propertyupdate xmlns:D=\"DAV:\"><D:set/></D:propertyupdate>", 400},
        {"patch_malformed", "PROPPATCH", "/dav/f.txt", "<D:propertyupdate xmlns:D=\"DAV:\"><D:set>",
         400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawResponse r = send(c.method, c.target, {}, c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, "");
    }
}

TEST_F(DavPropfind, Allprop) {
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><propfind xmlns=\"DAV:\"><allprop/></propfind>";
    // No body and an explicit allprop must give the same answer, so both go through the same
    // checks.
    for (const std::string& b : {std::string(), body}) {
        Multistatus m = propfind("/dav/", {{"Depth", "1"}}, b);
        // Properties a resource lacks are left out of allprop, not 404.
        EXPECT_EQ(m.names("/dav/f.txt", 200), kAllpropFile);
        EXPECT_EQ(m.names("/dav/f.txt", 404), std::set<std::string>{});
        // A directory has the same properties as a file except for a length.
        std::set<std::string> dir = kAllpropFile;
        dir.erase("DAV: getcontentlength");
        EXPECT_EQ(m.names("/dav/d/", 200), dir);
        EXPECT_EQ(m.prop("/dav/f.txt", "DAV: getcontentlength")->text, "5");
        EXPECT_EQ(m.prop("/dav/f.txt", "DAV: displayname")->text, "f.txt");
        EXPECT_EQ(m.prop("/dav/d/", "DAV: resourcetype")->children,
                  std::vector<std::string>{"DAV: collection"});
        EXPECT_EQ(m.prop("/dav/d/", "DAV: getcontenttype")->text, "httpd/unix-directory");
    }

    // Without a Microsoft client the Z prefix must not even be declared.
    RawResponse plain = send("PROPFIND", "/dav/f.txt", {{"Depth", "0"}});
    EXPECT_EQ(plain.body.find("xmlns:Z"), std::string::npos);
    RawResponse ms = send("PROPFIND", "/dav/",
                          {{"Depth", "1"}, {"User-Agent", "Microsoft-WebDAV-MiniRedir/10.0"}});
    EXPECT_NE(ms.body.find("xmlns:Z=\"urn:schemas-microsoft-com:\""), std::string::npos);
    Multistatus m = MultistatusParser::parse(ms.body);
    std::set<std::string> expected = kAllpropFile;
    // merge moves the four extra names into the expected set, which then has to match exactly for
    // this User-Agent.
    expected.merge(dav({"Win32CreationTime", "Win32FileAttributes", "Win32LastAccessTime",
                        "Win32LastModifiedTime"},
                       kMs));
    EXPECT_EQ(m.names("/dav/f.txt", 200), expected);
    // The attributes are compared as text of eight characters, so the zero padding counts, and a
    // dot file and a directory must give different values.
    EXPECT_EQ(m.prop("/dav/.hidden", std::string(kMs) + " Win32FileAttributes")->text, "00000022");
    EXPECT_EQ(m.prop("/dav/d/", std::string(kMs) + " Win32FileAttributes")->text, "00000010");
}

// Propname lists the names that are known, not those the resource has a value for. That is why a
// directory reports getcontentlength and executable here with status 200, while allprop leaves
// them out.
TEST_F(DavPropfind, Propname) {
    const char* body = "<D:propfind xmlns:D=\"DAV:\"><D:propname/></D:propfind>";
    RawResponse r = send("PROPFIND", "/dav/d/", {{"Depth", "0"}}, body);
    EXPECT_NE(r.body.find("xmlns:A=\"http://apache.org/dav/props/\""), std::string::npos);
    Multistatus m = MultistatusParser::parse(r.body);
    ASSERT_TRUE(m.well_formed) << r.body;
    std::set<std::string> expected = kAllpropFile;
    expected.merge(dav(
        {"getcontentlanguage", "getcontentlength", "quota-available-bytes", "quota-used-bytes"}));
    expected.insert("http://apache.org/dav/props/ executable");
    // Of the four Win32 names only this one is expected in the list.
    expected.insert(std::string(kMs) + " Win32LastAccessTime");
    EXPECT_EQ(m.names("/dav/d/", 200), expected);
    // Names only: every property element must come back without text.
    for (const auto& [name, p] : m.props["/dav/d/"]) EXPECT_EQ(p.text, "") << name;
}

TEST_F(DavPropfind, NamedProperties) {
    // Mixes the cases a name can take: two properties called color in different namespaces, a
    // namespace with an escaped ampersand, default namespaces declared on the element, one
    // property in no namespace, and getetag asked for twice.
    const char* body =
        "<D:propfind xmlns:D=\"DAV:\" xmlns:x=\"urn:example:x&amp;y\"><D:prop>"
        "<D:getetag/><D:nosuch/><x:color/><x:size/><color xmlns=\"urn:other\"/>"
        "<nc:has-preview xmlns:nc=\"http://nextcloud.org/ns\"/>"
        "<executable xmlns=\"http://apache.org/dav/props/\"/><bare xmlns=\"\"/><D:getetag/>"
        "</D:prop></D:propfind>";
    RawResponse r = send("PROPFIND", "/dav/f.txt", {{"Depth", "0"}}, body);
    Multistatus m = MultistatusParser::parse(r.body);
    ASSERT_TRUE(m.well_formed) << r.body;
    EXPECT_EQ(m.names("/dav/f.txt", 200),
              (std::set<std::string>{"DAV: getetag", "http://apache.org/dav/props/ executable"}));
    // Unknown names must come back resolving to the namespaces they were sent with. The ampersand
    // has to be escaped again in the answer, or the document would not parse, and "bare" has no
    // URI in front because it must stay in no namespace.
    EXPECT_EQ(
        m.names("/dav/f.txt", 404),
        (std::set<std::string>{"DAV: nosuch", "urn:example:x&y color", "urn:example:x&y size",
                               "urn:other color", "http://nextcloud.org/ns has-preview", "bare"}));
    // An ordinary file without the execute bit reports F, a value and not a 404.
    EXPECT_EQ(m.prop("/dav/f.txt", "http://apache.org/dav/props/ executable")->text, "F");
    EXPECT_EQ(r.body.find("xmlns:Z"), std::string::npos);

    // A directory has no executable; allprop's include names are reported
    // even where they have no value.
    const char* include =
        "<D:propfind xmlns:D=\"DAV:\"><D:allprop/><D:include><D:quota-used-bytes/>"
        "<D:getcontentlength/></D:include></D:propfind>";
    m = propfind("/dav/d/", {{"Depth", "0"}}, include);
    EXPECT_EQ(m.names("/dav/d/", 404), dav({"quota-used-bytes", "getcontentlength"}));
}

TEST_F(DavPropfind, Links) {
    fs::create_symlink("f.txt", root() / "inside");
    fs::create_symlink("/etc", root() / "outside");
    // Points back at the root, so following it would produce /dav/d/loop/d/loop/ and so on without
    // end.
    fs::create_symlink("..", root() / "d" / "loop");
    const Headers infinity = {{"Depth", "infinity"}, {"X-Litmus", "1"}};
    Multistatus m = propfind("/dav/", infinity);
    // A link that stays inside is reported as what it points to; one that
    // leads out is not a resource; the walk never descends through a link.
    EXPECT_EQ(m.prop("/dav/inside", "DAV: getcontentlength")->text, "5");
    // Listed hrefs always have an entry in props, so a count of 0 means the link was not reported
    // at all.
    EXPECT_EQ(m.props.count("/dav/outside"), 0u);
    // Reported with a slash, as the directory it leads to, but without any of its members.
    EXPECT_EQ(m.props.count("/dav/d/loop/"), 1u);
    EXPECT_EQ(m.props.count("/dav/d/loop/f.txt"), 0u);
}

TEST_F(DavPropfind, BigDirectoryStreams) {
    // Enough entries that the answer is sent in chunks instead of with a length known in advance.
    constexpr int kFiles = 5000;
    fs::create_directories(root() / "big");
    for (int i = 0; i < kFiles; ++i) write("big/file-" + std::to_string(i) + ".txt", "x");

    RawResponse r = send("PROPFIND", "/dav/big/", {{"Depth", "1"}});
    ASSERT_EQ(r.status, 207);
    EXPECT_EQ(r.field("transfer-encoding"), "chunked");
    EXPECT_EQ(r.field("content-length"), std::nullopt);
    Multistatus m = MultistatusParser::parse(r.body);
    ASSERT_TRUE(m.well_formed);
    // One more than the files, for the collection itself: 5001.
    ASSERT_EQ(m.hrefs.size(), std::size_t(kFiles) + 1);
    std::set<std::string> hrefs(m.hrefs.begin(), m.hrefs.end());
    EXPECT_EQ(hrefs.size(), m.hrefs.size());
    for (int i = 0; i < kFiles; ++i)
        ASSERT_TRUE(hrefs.count("/dav/big/file-" + std::to_string(i) + ".txt")) << i;

    // HTTP/1.0 has no chunks: the answer ends with the connection.
    Client old = Client::connect("127.0.0.1", server_->port());
    old.send("PROPFIND /dav/big/ HTTP/1.0\r\nDepth: 1\r\n\r\n");
    RawResponse r10 = old.read_response();
    EXPECT_EQ(r10.status, 207);
    EXPECT_EQ(r10.field("content-length"), std::nullopt);
    EXPECT_EQ(r10.field("transfer-encoding"), std::nullopt);
    // With neither a length nor chunks to mark the end, the number of hrefs is what shows that the
    // body arrived whole.
    EXPECT_EQ(MultistatusParser::parse(r10.body).hrefs.size(), std::size_t(kFiles) + 1);
}

TEST_F(DavPropfind, ProppatchRefusesEveryProperty) {
    // One foreign property and one Windows property to set, and a live one to remove, so that both
    // kinds of instruction are covered.
    const char* body =
        "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\" xmlns:x=\"urn:x\">"
        "<D:set><D:prop><x:color>red</x:color>"
        "<Z:Win32LastModifiedTime xmlns:Z=\"urn:schemas-microsoft-com:\">Mon, 21 Dec 2026 "
        "09:15:30 GMT</Z:Win32LastModifiedTime></D:prop></D:set>"
        "<D:remove><D:prop><D:displayname/></D:prop></D:remove></D:propertyupdate>";
    RawResponse r = send("PROPPATCH", "/dav/d", {}, body);
    EXPECT_EQ(r.status, 207);
    EXPECT_EQ(r.field("content-type"), "application/xml; charset=utf-8");
    Multistatus m = MultistatusParser::parse(r.body);
    ASSERT_TRUE(m.well_formed) << r.body;
    // The request named the directory without a slash; the answer uses the form with one.
    EXPECT_EQ(m.hrefs, std::vector<std::string>{"/dav/d/"});
    EXPECT_EQ(m.names("/dav/d/", 403),
              (std::set<std::string>{"urn:x color", std::string(kMs) + " Win32LastModifiedTime",
                                     "DAV: displayname"}));
    // Together with the set above this shows that no property was reported under another status.
    EXPECT_EQ(m.props["/dav/d/"].size(), 3u);

    // An empty prop changes nothing, which succeeds.
    m = MultistatusParser::parse(
        send("PROPPATCH", "/dav/f.txt", {},
             "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop/></D:set></D:propertyupdate>")
            .body);
    EXPECT_EQ(m.hrefs, std::vector<std::string>{"/dav/f.txt"});
}

// A batch's parts are shared with other pool threads; when all of them are
// busy the hop's own thread must still finish every part.
TEST(PropfindParts, CompleteWhenEveryOtherThreadIsBusy) {
    // Two threads: one is held by the waiting task, so the task that calls run_parts has only its
    // own thread to work with.
    http::BlockingPool pool(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.post([released] { released.wait(); });  // the other thread

    std::promise<std::vector<int>> result;
    pool.post([&] {
        // Counts how often each part ran. Each part touches only its own element, so no lock is
        // needed between parts.
        std::vector<int> done(40, 0);
        std::function<void(std::size_t)> work = [&](std::size_t i) { ++done[i]; };
        webdav::run_parts(pool, done.size(), 3, work);
        result.set_value(done);
    });
    auto future = result.get_future();
    // The time limit turns a run_parts that never returns into a failed test instead of a hanging
    // one.
    const bool finished = future.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Done before the assertion, because ASSERT_TRUE leaves the test on failure and the held
    // thread has to be let go in either case.
    release.set_value();
    ASSERT_TRUE(finished) << "run_parts waited for a thread that never came";
    // A 0 would be a part that was skipped, a 2 one that was run twice.
    EXPECT_EQ(future.get(), std::vector<int>(40, 1));
}

}  // namespace
}  // namespace orvi::test
