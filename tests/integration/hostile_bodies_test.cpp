// XML request bodies built to make a parser expand entities without end or
// read files: every method that takes XML refuses them before acting, and no
// answer carries what such an entity would have read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/sentinel_dir.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// A document element per method, with `ref` where an entity is expanded.
std::string propfind(std::string_view ref) {
    return "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:displayname>" + std::string(ref) +
           "</D:displayname></D:prop></D:propfind>";
}
std::string proppatch(std::string_view ref) {
    return "<D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop><x:p xmlns:x=\"urn:x\">" +
           std::string(ref) + "</x:p></D:prop></D:set></D:propertyupdate>";
}
// The owner is echoed in the answer, so an expanded entity would show.
std::string lockinfo(std::string_view ref) {
    return "<D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/></D:lockscope>"
           "<D:locktype><D:write/></D:locktype><D:owner>" +
           std::string(ref) + "</D:owner></D:lockinfo>";
}

// Ten levels of ten references each: 10^10 copies once expanded.
std::string billion_laughs() {
    std::string dtd = "<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 10; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) dtd += "&l" + std::to_string(i - 1) + ";";
        dtd += "\">";
    }
    return dtd;
}

struct Body {
    const char* name;
    std::string doctype;  // placed before the document element
    std::string ref;      // placed where the method's document holds text
};

class HostileBodies : public GuestDavFixture {
protected:
    HostileBodies() : GuestDavFixture("orvi-hostile-bodies", 2) {}
    void SetUp() override {
        write_file(root() / "f.txt", "f");
        GuestDavFixture::SetUp();
    }

    std::vector<Body> bodies() const {
        const std::string file = "file://" + outside_.secret_file().string();
        // One entity of 20 KiB named 2,000 times: a quadratic blow-up that
        // fits in the body limit.
        std::string many;
        for (int i = 0; i < 2000; ++i) many += "&big;";
        return {
            {"billion_laughs", "<!DOCTYPE r [" + billion_laughs() + "]>", "&l10;"},
            {"quadratic_blowup",
             "<!DOCTYPE r [<!ENTITY big \"" + std::string(20 * 1024, 'a') + "\">]>", many},
            {"external_entity", "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + file + "\">]>", "&xxe;"},
            {"external_entity_bare_path",
             "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + outside_.secret_file().string() + "\">]>",
             "&xxe;"},
            {"public_entity", "<!DOCTYPE r [<!ENTITY xxe PUBLIC \"-//x//y\" \"" + file + "\">]>",
             "&xxe;"},
            {"parameter_entity", "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + file + "\"> %p;]>", ""},
            {"parameter_entity_building_an_entity",
             "<!DOCTYPE r [<!ENTITY % s SYSTEM \"" + file +
                 "\"><!ENTITY % w \"<!ENTITY e '%s;'>\"> %w;]>",
             "&e;"},
            {"external_dtd", "<!DOCTYPE r SYSTEM \"" + file + "\">", ""},
            {"internal_entity", "<!DOCTYPE r [<!ENTITY e \"text\">]>", "&e;"},
            {"undeclared_entity", "", "&xxe;"},
            {"doctype_after_declaration",
             "<?xml version=\"1.0\" encoding=\"utf-8\"?><!DOCTYPE r [" + billion_laughs() + "]>",
             "&l10;"},
        };
    }

    RawResponse send(std::string_view method, std::string_view target, const std::string& body) {
        return GuestDavFixture::send(method, target, {{"Content-Type", "application/xml"}}, body);
    }

    SentinelDir outside_;
};

TEST_F(HostileBodies, EntityDeclarationsAreRefused) {
    const struct {
        const char* method;
        const char* target;
        std::string (*document)(std::string_view);
    } methods[] = {
        {"PROPFIND", "/dav/", propfind},        {"PROPFIND", "/dav/f.txt", propfind},
        {"PROPPATCH", "/dav/f.txt", proppatch}, {"LOCK", "/dav/f.txt", lockinfo},
        {"LOCK", "/dav/new.txt", lockinfo},
    };
    for (const auto& m : methods) {
        for (const Body& b : bodies()) {
            SCOPED_TRACE(std::string(m.method) + " " + m.target + " " + b.name);
            RawResponse r = send(m.method, m.target, b.doctype + m.document(b.ref));
            EXPECT_EQ(r.status, 400);
            EXPECT_EQ(r.body, "");
            EXPECT_FALSE(r.field("lock-token"));
        }
    }
    EXPECT_EQ(read_file(root_.path() / "f.txt"), "f");
    EXPECT_FALSE(fs::exists(root_.path() / "new.txt"));
    EXPECT_TRUE(outside_.unchanged());
    // The same documents without the declarations are accepted, so the
    // refusals above are the declarations' doing.
    EXPECT_EQ(send("PROPFIND", "/dav/", propfind("")).status, 207);
    RawResponse lock = send("LOCK", "/dav/f.txt", lockinfo("me"));
    EXPECT_EQ(lock.status, 200);
    EXPECT_NE(lock.body.find("<D:owner>me</D:owner>"), std::string::npos) << lock.body;
}

// Markup a parser might act on without a DOCTYPE: XInclude and schema
// locations are left as plain elements and attributes, never fetched.
TEST_F(HostileBodies, IncludesAreNotFollowed) {
    const std::string file = "file://" + outside_.secret_file().string();
    const std::string include = "<xi:include xmlns:xi=\"http://www.w3.org/2001/XInclude\" href=\"" +
                                file + "\" parse=\"text\"/>";
    RawResponse lock = send("LOCK", "/dav/f.txt", lockinfo(include));
    EXPECT_EQ(lock.status, 200);
    EXPECT_EQ(lock.body.find(outside_.secret()), std::string::npos) << lock.body;

    RawResponse pf =
        send("PROPFIND", "/dav/",
             "<D:propfind xmlns:D=\"DAV:\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
             "xsi:schemaLocation=\"DAV: " +
                 file + "\"><D:allprop/>" + include + "</D:propfind>");
    EXPECT_EQ(pf.body.find(outside_.secret()), std::string::npos) << pf.body;
    EXPECT_TRUE(outside_.unchanged());
}

}  // namespace
}  // namespace orvi::test
