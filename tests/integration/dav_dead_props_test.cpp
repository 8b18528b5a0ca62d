// Dead properties (--dav-props) over a real socket: stored by PROPPATCH,
// returned by PROPFIND, carried by COPY and MOVE, removed again, and the
// save sequences of Windows Explorer and macOS Finder replayed as they
// send them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "http/http_date.hpp"
#include "support/dav_script.hpp"
#include "webdav/dead_props.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// Declares the prefixes D, Z and x on the root element, so the instructions can use them freely.
// The text is inserted as it stands: it must be well-formed, and its order is the order the server
// sees.
std::string propertyupdate(std::string_view instructions) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<D:propertyupdate xmlns:D=\"DAV:\" xmlns:Z=\"urn:schemas-microsoft-com:\" "
           "xmlns:x=\"urn:x\">" +
           std::string(instructions) + "</D:propertyupdate>";
}
// Asks for the listed properties by name. It binds the same three prefixes as propertyupdate(), so
// one spelling of a property works in both.
std::string propfind(std::string_view props) {
    return "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\" xmlns:x=\"urn:x\" "
           "xmlns:Z=\"urn:schemas-microsoft-com:\"><D:prop>" +
           std::string(props) + "</D:prop></D:propfind>";
}
const std::string kAllprop =
    "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:allprop/></D:propfind>";

// Bodies are searched for fragments instead of compared whole, since a PROPFIND answer may also
// hold live properties whose values vary.
bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

class DeadProperties : public DavScriptFixture {
protected:
    void SetUp() override {
        // The base class goes first because the files below are written under its root().
        DavScriptFixture::SetUp();
        write_file(root() / "f", "F");
        fs::create_directory(root() / "d");
        write_file(root() / "d" / "m", "M");
    }
    RawResponse props_of(std::string_view target, std::string_view props) {
        // Depth 0 keeps members out of the answer, so a fragment found in it belongs to the target
        // itself.
        return send("PROPFIND", target, {{"Depth", "0"}}, propfind(props));
    }
};

TEST(DeadPropsCodec, RoundTripAndMalformedBytes) {
    // Covers a plain value, a property with neither namespace nor value, and nested markup with
    // non-ASCII bytes.
    const webdav::DeadProperties props = {
        {"urn:x", "colour", "blue"},
        {"", "no-namespace", ""},
        {"urn:y", "nested", "<a xmlns=\"urn:z\">\xC3\xA9</a>"},
    };
    const std::string bytes = webdav::encode_dead_properties(props);
    auto back = webdav::decode_dead_properties(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    EXPECT_EQ((*back)[2].value, props[2].value);
    // No bytes means no properties. That is a valid result, and not the failure reported for
    // malformed input.
    EXPECT_TRUE(webdav::decode_dead_properties("").value().empty());
    // The length is given because a string built from the literal alone would end at the first
    // NUL. Five characters, a NUL and six more make 12, and the bytes stop after the name with no
    // value.
    EXPECT_FALSE(webdav::decode_dead_properties(std::string("urn:x\0colour", 12)));
    // Nine bytes: the namespace and its NUL, an empty name, then "v" and its NUL. The fields are
    // all there, but a property without a name is refused.
    EXPECT_FALSE(webdav::decode_dead_properties(std::string("urn:x\0\0v\0", 9)));  // no name
}

TEST_F(DeadProperties, StoredReturnedCarriedAndRemoved) {
    RawResponse set = send("PROPPATCH", "/dav/d/m", {},
                           propertyupdate("<D:set><D:prop><x:colour>blue</x:colour>"
                                          "<x:shape><x:round xmlns:x=\"urn:x\">yes</x:round>"
                                          "</x:shape></D:prop></D:set>"));
    // PROPPATCH answers 207 even when properties fail. The real outcome is in the status elements
    // of the body, hence the two checks that follow.
    EXPECT_EQ(set.status, 207);
    EXPECT_TRUE(contains(set.body, "HTTP/1.1 200 OK")) << set.body;
    EXPECT_FALSE(contains(set.body, "HTTP/1.1 403")) << set.body;

    // Asks for one stored and one unknown property, so a single answer has to report both a value
    // and a 404.
    RawResponse named = props_of("/dav/d/m", "<x:colour/><x:missing/>");
    // The client's prefix x is not kept. The property comes back with its namespace declared on
    // the element itself.
    EXPECT_TRUE(contains(named.body, "<colour xmlns=\"urn:x\">blue</colour>")) << named.body;
    EXPECT_TRUE(contains(named.body, "404 Not Found")) << named.body;
    RawResponse all = send("PROPFIND", "/dav/d/m", {{"Depth", "0"}}, kAllprop);
    EXPECT_TRUE(contains(all.body, "<colour xmlns=\"urn:x\">blue</colour>")) << all.body;
    EXPECT_TRUE(contains(all.body, "<shape xmlns=\"urn:x\"><round xmlns=\"urn:x\">yes</round>"))
        << all.body;

    RawResponse names = send("PROPFIND", "/dav/d/m", {{"Depth", "0"}},
                             "<?xml version=\"1.0\"?><D:propfind xmlns:D=\"DAV:\"><D:propname/>"
                             "</D:propfind>");
    // The names come without values and in the order they were set, colour before shape.
    EXPECT_TRUE(contains(names.body, "<colour xmlns=\"urn:x\"/><shape xmlns=\"urn:x\"/>"))
        << names.body;

    // A copy of the collection carries its member's; a move keeps them.
    ASSERT_EQ(send("COPY", "/dav/d/", {{"Destination", "/dav/copy/"}}).status, 201);
    // The properties were set on the member "m" and not on the collection, so this shows that the
    // copy handles them file by file.
    EXPECT_TRUE(contains(props_of("/dav/copy/m", "<x:colour/>").body, ">blue</colour>"));
    ASSERT_EQ(send("MOVE", "/dav/copy/m", {{"Destination", "/dav/moved"}}).status, 201);
    EXPECT_TRUE(contains(props_of("/dav/moved", "<x:colour/>").body, ">blue</colour>"));

    // Remove, in order with a set: the later instruction wins.
    RawResponse removed = send("PROPPATCH", "/dav/d/m", {},
                               propertyupdate("<D:remove><D:prop><x:colour/></D:prop></D:remove>"
                                              "<D:set><D:prop><x:colour>red</x:colour></D:prop>"
                                              "</D:set><D:remove><D:prop><x:shape/></D:prop>"
                                              "</D:remove>"));
    EXPECT_EQ(removed.status, 207);
    // Traced through: colour is "blue", is removed, then set to "red"; shape is removed last. The
    // query should therefore find one value and one 404.
    RawResponse after = props_of("/dav/d/m", "<x:colour/><x:shape/>");
    EXPECT_TRUE(contains(after.body, ">red</colour>")) << after.body;
    // The fragment runs from the shape element to its status, which ties the 404 to shape and not
    // to some other property.
    EXPECT_TRUE(contains(after.body, "<ns1:shape/></D:prop><D:status>HTTP/1.1 404")) << after.body;
}

TEST_F(DeadProperties, AProtectedPropertyFailsTheWholeRequest) {
    // Colour would be accepted on its own and comes first, so the test also shows that an
    // instruction already handled is not kept when a later one fails.
    RawResponse r = send("PROPPATCH", "/dav/f", {},
                         propertyupdate("<D:set><D:prop><x:colour>blue</x:colour>"
                                        "<D:getetag>forged</D:getetag></D:prop></D:set>"));
    EXPECT_EQ(r.status, 207);
    EXPECT_TRUE(contains(r.body, "<D:getetag/></D:prop><D:status>HTTP/1.1 403")) << r.body;
    // 424 is Failed Dependency: nothing is wrong with colour itself, but it falls with the
    // protected getetag.
    EXPECT_TRUE(contains(r.body, "<colour xmlns=\"urn:x\"/></D:prop><D:status>HTTP/1.1 424"))
        << r.body;
    // Looks at what is stored and not only at what was reported: colour must be missing from "f".
    EXPECT_TRUE(contains(props_of("/dav/f", "<x:colour/>").body, "404 Not Found"));
}

// Beyond what one attribute holds (the service's own limit, or ext4's few
// KiB a file, or a file system without extended attributes): 507, and what
// was stored before stays.
TEST_F(DeadProperties, AValueWithoutRoomIsRefusedAndNothingChanges) {
    // Stores the value that must survive. Without it the final check would have nothing to find.
    ASSERT_EQ(send("PROPPATCH", "/dav/f", {},
                   propertyupdate("<D:set><D:prop><x:colour>blue</x:colour></D:prop></D:set>"))
                  .status,
              207);
    // 1024 bytes over the service's own limit, so the request has to fail even where the file
    // system has room for more.
    const std::string huge(webdav::kMaxDeadPropsSize + 1024, 'v');
    // Puts a small change to colour in the same request as the huge value. If properties were
    // saved one at a time, "red" would replace "blue" before the failure.
    RawResponse r = send("PROPPATCH", "/dav/f", {},
                         propertyupdate("<D:set><D:prop><x:colour>red</x:colour><x:big>" + huge +
                                        "</x:big></D:prop></D:set>"));
    EXPECT_EQ(r.status, 207);
    EXPECT_TRUE(contains(r.body, "HTTP/1.1 507")) << r.body.substr(0, 400);
    // No property may report success when the set as a whole was refused. The printed body is cut
    // to 400 characters to keep a failure readable.
    EXPECT_FALSE(contains(r.body, "HTTP/1.1 200")) << r.body.substr(0, 400);
    RawResponse after = props_of("/dav/f", "<x:colour/><x:big/>");
    EXPECT_TRUE(contains(after.body, ">blue</colour>")) << after.body;
}

// Two different times, so that mixing up creation and modification shows. Both are whole seconds,
// because an HTTP date has no fraction to compare.
constexpr std::time_t kCreated = 1'700'000'000;   // Tue, 14 Nov 2023 22:13:20 GMT
constexpr std::time_t kModified = 1'710'000'000;  // Sat, 09 Mar 2024 16:00:00 GMT

// Windows' mini-redirector saving a new file: it looks, creates it empty,
// locks it for an hour, writes it, sets its times and attributes, unlocks.
TEST_F(DeadProperties, WindowsExplorerSaveKeepsTheFileTimes) {
    // Sent with each step of the script. The first entry, the User-Agent, is used again for the
    // read at the end.
    const Headers kExplorer = {{"User-Agent", "Microsoft-WebDAV-MiniRedir/10.0.19045"},
                               {"Translate", "f"}};
    const std::string owner =
        "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
        "<D:locktype><D:write/></D:locktype><D:owner><D:href>WORKGROUP\\tester</D:href>"
        "</D:owner></D:lockinfo>";
    // Last access and last modification get the same time, which is why both file times are
    // compared with kModified below.
    const std::string times = propertyupdate(
        "<D:set><D:prop><Z:Win32CreationTime>" + http::format_http_date(kCreated) +
        "</Z:Win32CreationTime><Z:Win32LastAccessTime>" + http::format_http_date(kModified) +
        "</Z:Win32LastAccessTime><Z:Win32LastModifiedTime>" + http::format_http_date(kModified) +
        "</Z:Win32LastModifiedTime><Z:Win32FileAttributes>00000020</Z:Win32FileAttributes>"
        "</D:prop></D:set>");
    // Each step ends with the status it expects, and {0} stands for the token of the lock taken in
    // the script. The LOCK answers 200 and not 201 because the empty PUT has already created the
    // file. The times are set after the last write, since writing would move the modification time
    // again.
    run_steps({{"PROPFIND", "/dav/Report.docx", {{"Depth", "0"}}, "", 404},
               {"PUT", "/dav/Report.docx", {}, "", 201},
               {"LOCK", "/dav/Report.docx", {{"Timeout", "Second-3600"}}, owner, 200},
               {"PUT", "/dav/Report.docx", {{"If", "(<{0}>)"}}, "the report", 204},
               {"PROPPATCH", "/dav/Report.docx", {}, times, 423},  // without its token
               {"PROPPATCH", "/dav/Report.docx", {{"If", "(<{0}>)"}}, times, 207},
               {"UNLOCK", "/dav/Report.docx", {{"Lock-Token", "<{0}>"}}, "", 204}},
              kExplorer);

    struct stat st;
    // The times are read before read_file opens the file below, because reading can move the
    // access time.
    ASSERT_EQ(::stat((root() / "Report.docx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, kModified);
    EXPECT_EQ(st.st_atime, kModified);
    EXPECT_EQ(read_file(root() / "Report.docx"), "the report");

    // What Explorer reads back: its creation time, the file's new times.
    RawResponse all =
        send("PROPFIND", "/dav/Report.docx", {{"Depth", "0"}, kExplorer[0]}, kAllprop);
    // The creation time comes back like other stored properties, with its namespace declared on
    // the element. The modification time checked next has the Z prefix instead.
    EXPECT_TRUE(contains(all.body, "<Win32CreationTime xmlns=\"urn:schemas-microsoft-com:\">" +
                                       http::format_http_date(kCreated)))
        << all.body;
    EXPECT_TRUE(contains(all.body, "<Z:Win32LastModifiedTime>" + http::format_http_date(kModified)))
        << all.body;
    // The standard property must agree with the time set through the Win32 one, because the
    // request changed the file's own modification time.
    EXPECT_TRUE(contains(all.body, "<D:getlastmodified>" + http::format_http_date(kModified)))
        << all.body;
}

// Finder (WebDAVFS) saving a new file: it looks for the file and its
// AppleDouble companion, creates the file empty, locks it (Depth 0, ten
// minutes), writes it, refreshes the lock, writes the companion, lists the
// folder and unlocks.
TEST_F(DeadProperties, MacFinderSaveSequence) {
    const Headers kFinder = {{"User-Agent", "WebDAVFS/3.0.0 (03008000) Darwin/22.1.0 (x86_64)"}};
    const std::string lockinfo =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope>"
        "<D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype><D:owner>"
        "<D:href>http://www.apple.com/webdav_fs/</D:href></D:owner></D:lockinfo>";
    // The explicit length is needed because the data starts with a NUL; built from the literal
    // alone, the string would be empty.
    const std::string apple_double("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
    // The second LOCK has an empty body and names the token in If, which makes it a refresh; the
    // same {0} still unlocks the file at the end. The companion is written without an If field,
    // since the lock covers only notes.txt.
    run_steps(
        {{"PROPFIND", "/dav/", {{"Depth", "0"}}, "", 207},
         {"PROPFIND", "/dav/notes.txt", {{"Depth", "0"}}, "", 404},
         {"PROPFIND", "/dav/._notes.txt", {{"Depth", "0"}}, "", 404},
         {"PUT", "/dav/notes.txt", {}, "", 201},
         {"LOCK", "/dav/notes.txt", {{"Depth", "0"}, {"Timeout", "Second-600"}}, lockinfo, 200},
         {"PUT", "/dav/notes.txt", {{"If", "(<{0}>)"}}, "some notes", 204},
         {"LOCK", "/dav/notes.txt", {{"If", "(<{0}>)"}, {"Timeout", "Second-600"}}, "", 200},
         {"PUT", "/dav/._notes.txt", {}, apple_double, 201},
         {"PROPFIND", "/dav/", {{"Depth", "1"}}, "", 207},
         {"UNLOCK", "/dav/notes.txt", {{"Lock-Token", "<{0}>"}}, "", 204}},
        kFinder);
    EXPECT_EQ(read_file(root() / "notes.txt"), "some notes");
    // Compares all eight bytes, so a body cut short at a NUL on the way would be noticed.
    EXPECT_EQ(read_file(root() / "._notes.txt"), apple_double);
}

}  // namespace
}  // namespace orvi::test
