/*
 * Checks the XML that append_property writes for each WebDAV property of a resource, and the
 * lookup between property names and Prop values. The file and dir helpers build ResourceInfo
 * records with fixed stat data, so no test touches the disk, and value turns one append into an
 * optional string, empty when the property does not apply. Creation dates depend on the local time
 * zone, so LocalZone sets TZ for a scope and puts it back. TZ belongs to the whole process, so
 * these tests must not run on parallel threads.
 */
#include "webdav/props.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "http/media_types.hpp"
#include "webdav/etag.hpp"

namespace orvi::webdav {
namespace {

// 2026-12-21 09:15:30 UTC, and a summer time.
constexpr std::time_t kWinter = 1797844530;
constexpr std::time_t kSummer = 1782907200;  // 2026-07-01 12:00:00 UTC

// The three times differ on purpose: a property that reads the wrong one prints another date. The
// change time lies 60 seconds after the modification time, so the creation fallback, which takes
// the earlier, must give the modification time.
ResourceInfo file(std::string_view name, mode_t mode = 0644) {
    ResourceInfo r;
    r.st.st_mode = S_IFREG | mode;
    r.st.st_ino = 1234;
    r.st.st_size = 10;
    r.st.st_mtim = {kWinter, 123456789};
    r.st.st_ctim = {kWinter + 60, 0};
    r.st.st_atim = {kSummer, 0};
    r.name = name;
    return r;
}

// Both the mode and the collection flag must say directory. The size of 10 is left over from
// file(), so a directory without a content length is refused for its kind and not for a zero size.
ResourceInfo dir(std::string_view name) {
    ResourceInfo r = file(name, 0755);
    r.st.st_mode = S_IFDIR | 0755;
    r.collection = true;
    return r;
}

// append_property adds to a buffer that already holds text, and on failure must leave that text as
// it was. The six letters of "prefix" stand for the earlier text: they are checked after a failure
// and cut off after a success.
std::optional<std::string> value(Prop p, const ResourceInfo& r) {
    std::string out = "prefix";
    if (!append_property(out, p, r)) {
        EXPECT_EQ(out, "prefix") << qualified_name(p) << ": appended on failure";
        return std::nullopt;
    }
    return out.substr(6);
}

// Sets TZ for the test's lifetime.
class LocalZone {
public:
    explicit LocalZone(const char* zone) {
        // getenv returns a pointer into the environment, which the setenv below may invalidate, so
        // the old value is copied first. An unset TZ leaves old_ empty, and that differs from a TZ
        // set to an empty string.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // An absent TZ is removed again rather than set to something. tzset has to follow, since the C
    // library otherwise may keep the zone it read before.
    ~LocalZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(Props, Values) {
    LocalZone zone("UTC");
    ResourceInfo exec = file("run.sh", 0700);
    ResourceInfo no_mtime = file("a.txt");
    no_mtime.has_mtime = false;
    // Taken from the media type table itself, so the case below checks that the property passes
    // the type on, not what the table says for .txt.
    const std::string text_type(http::media_type_for("a.txt"));

    struct Case {
        const char* name;
        Prop prop;
        ResourceInfo r;
        std::optional<std::string> expected;
    };
    // An entity tag is inode, size and modification time in hex: 1234 is 4d2, 10 is a, and the
    // last part is 1797844530123456, the time in microseconds with the final 789 nanoseconds cut
    // off. Directories leave the size out. An expected nullopt means the property is absent,
    // unlike an empty element such as lockdiscovery. Names that XML 1.0 cannot carry, through bad
    // UTF-8, a control character or U+FFFF, have no displayname. A leading dot adds 2 to the
    // attributes: 20 becomes 22, and 10 becomes 12.
    const Case cases[] = {
        {"etag_file", Prop::getetag, file("a.txt"), "<D:getetag>4d2-a-663214c9452c0</D:getetag>"},
        {"etag_dir", Prop::getetag, dir("d"), "<D:getetag>4d2-663214c9452c0</D:getetag>"},
        {"etag_no_mtime", Prop::getetag, no_mtime, std::nullopt},
        {"lastmodified", Prop::getlastmodified, file("a.txt"),
         "<D:getlastmodified>Mon, 21 Dec 2026 09:15:30 GMT</D:getlastmodified>"},
        {"lastmodified_no_mtime", Prop::getlastmodified, no_mtime, std::nullopt},
        {"length_file", Prop::getcontentlength, file("a.txt"),
         "<D:getcontentlength>10</D:getcontentlength>"},
        {"length_dir", Prop::getcontentlength, dir("d"), std::nullopt},
        {"type_file", Prop::getcontenttype, file("a.txt"),
         "<D:getcontenttype>" + text_type + "</D:getcontenttype>"},
        {"type_unknown", Prop::getcontenttype, file("a.zz-none"),
         "<D:getcontenttype>application/octet-stream</D:getcontenttype>"},
        {"type_dir", Prop::getcontenttype, dir("d.txt"),
         "<D:getcontenttype>httpd/unix-directory</D:getcontenttype>"},
        {"language", Prop::getcontentlanguage, file("a.txt"), std::nullopt},
        {"quota_available", Prop::quota_available_bytes, dir("d"), std::nullopt},
        {"quota_used", Prop::quota_used_bytes, dir("d"), std::nullopt},
        {"resourcetype_dir", Prop::resourcetype, dir("d"),
         "<D:resourcetype><D:collection/></D:resourcetype>"},
        {"resourcetype_file", Prop::resourcetype, file("a"), "<D:resourcetype/>"},
        {"lockdiscovery", Prop::lockdiscovery, file("a"), "<D:lockdiscovery/>"},
        {"supportedlock", Prop::supportedlock, file("a"),
         "<D:supportedlock><D:lockentry><D:lockscope><D:exclusive/></D:lockscope>"
         "<D:locktype><D:write/></D:locktype></D:lockentry><D:lockentry><D:lockscope>"
         "<D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>"
         "</D:supportedlock>"},
        {"executable_set", Prop::executable, exec, "<A:executable>T</A:executable>"},
        // Group and other execute bits do not count.
        {"executable_unset", Prop::executable, file("a", 0655), "<A:executable>F</A:executable>"},
        {"executable_dir", Prop::executable, dir("d"), std::nullopt},
        {"displayname", Prop::displayname, file("a&b<c>.txt"),
         "<D:displayname>a&amp;b&lt;c&gt;.txt</D:displayname>"},
        {"displayname_utf8", Prop::displayname, file("\xC3\xA9t\xC3\xA9"),
         "<D:displayname>\xC3\xA9t\xC3\xA9</D:displayname>"},
        {"displayname_root", Prop::displayname, dir(""), "<D:displayname></D:displayname>"},
        {"displayname_latin1", Prop::displayname, file("\xE9t\xE9"), std::nullopt},
        {"displayname_control", Prop::displayname, file("a\x01"), std::nullopt},
        {"displayname_noncharacter", Prop::displayname, file("a\xEF\xBF\xBF"), std::nullopt},
        {"attributes_file", Prop::win32_file_attributes, file("a"),
         "<Z:Win32FileAttributes>00000020</Z:Win32FileAttributes>"},
        {"attributes_dot_file", Prop::win32_file_attributes, file(".hidden"),
         "<Z:Win32FileAttributes>00000022</Z:Win32FileAttributes>"},
        {"attributes_dir", Prop::win32_file_attributes, dir("d"),
         "<Z:Win32FileAttributes>00000010</Z:Win32FileAttributes>"},
        {"attributes_dot_dir", Prop::win32_file_attributes, dir(".git"),
         "<Z:Win32FileAttributes>00000012</Z:Win32FileAttributes>"},
        {"attributes_root", Prop::win32_file_attributes, dir(""),
         "<Z:Win32FileAttributes>00000010</Z:Win32FileAttributes>"},
        {"win32_access", Prop::win32_last_access_time, file("a"),
         "<Z:Win32LastAccessTime>Wed, 01 Jul 2026 12:00:00 GMT</Z:Win32LastAccessTime>"},
        {"win32_modified", Prop::win32_last_modified_time, file("a"),
         "<Z:Win32LastModifiedTime>Mon, 21 Dec 2026 09:15:30 GMT</Z:Win32LastModifiedTime>"},
        // No birth time: the earlier of ctime and mtime.
        {"win32_creation_fallback", Prop::win32_creation_time, file("a"),
         "<Z:Win32CreationTime>Mon, 21 Dec 2026 09:15:30 GMT</Z:Win32CreationTime>"},
    };
    for (const Case& c : cases) EXPECT_EQ(value(c.prop, c.r), c.expected) << c.name;
}

TEST(Props, CreationDateInLocalZone) {
    ResourceInfo born = file("a");
    // A known birth time wins over the other times, even though here it lies months before them.
    born.birth = timespec{kSummer, 0};
    ResourceInfo ctime_first = file("a");
    // Now the change time is the earlier one: 08:15:30 UTC, shown in Paris as 09:15:30+01:00.
    ctime_first.st.st_ctim = {kWinter - 3600, 0};

    struct Case {
        const char* zone;
        ResourceInfo r;
        const char* expected;
    };
    // The offset belongs to the date being printed, not to the present day: Paris gives +01:00 in
    // December and +02:00 in July. The half-hour zones check the minutes on both sides of UTC, and
    // UTC itself is written +00:00, not Z.
    const Case cases[] = {
        {"Europe/Paris", file("a"), "2026-12-21T10:15:30+01:00"},
        {"Europe/Paris", born, "2026-07-01T14:00:00+02:00"},
        {"Europe/Paris", ctime_first, "2026-12-21T09:15:30+01:00"},
        {"UTC", file("a"), "2026-12-21T09:15:30+00:00"},
        {"America/St_Johns", file("a"), "2026-12-21T05:45:30-03:30"},
        {"Asia/Kolkata", file("a"), "2026-12-21T14:45:30+05:30"},
    };
    for (const Case& c : cases) {
        // Restored at the end of each pass, so one case's zone does not leak into the next.
        LocalZone zone(c.zone);
        EXPECT_EQ(value(Prop::creationdate, c.r),
                  std::string("<D:creationdate>") + c.expected + "</D:creationdate>")
            << c.zone;
    }
    // The Win32 form of the same instant stays in GMT, so Paris must not shift it to 14:00.
    LocalZone zone("Europe/Paris");
    EXPECT_EQ(value(Prop::win32_creation_time, born),
              "<Z:Win32CreationTime>Wed, 01 Jul 2026 12:00:00 GMT</Z:Win32CreationTime>");
}

// The fast formatters must agree with the ones the rest of the service uses.
TEST(Props, FormattersMatchTheGeneralOnes) {
    struct stat st {};
    for (mode_t type : {S_IFREG, S_IFDIR}) {
        // The values cover the epoch, its first second, a present-day time and a time before 1970,
        // where the sign matters. With 999999999 nanoseconds, rounding up instead of cutting off
        // would carry into the seconds.
        for (long sec : {0L, 1L, 1797844530L, -5L}) {
            st.st_mode = type | 0644;
            st.st_ino = 0xabcdef;
            st.st_size = 4096;
            st.st_mtim = {sec, 999999999};
            std::string out;
            append_entity_tag(out, st);
            EXPECT_EQ(out, entity_tag(st)) << sec;
        }
    }
}

TEST(Props, NamesRoundTrip) {
    for (std::size_t i = 0; i < kPropCount; ++i) {
        // The cast relies on the enumerators running from 0 to kPropCount - 1 without gaps.
        const Prop p = Prop(i);
        const std::string_view q = qualified_name(p);
        const std::string_view local = q.substr(q.find(':') + 1);
        // Turns the prefix back into the namespace find_prop expects; a name with neither D: nor
        // A: is taken to be a Microsoft one.
        const std::string_view ns = q.starts_with("D:")   ? std::string_view("DAV:")
                                    : q.starts_with("A:") ? kApacheNs
                                                          : kMicrosoftNs;
        EXPECT_EQ(find_prop(ns, local), p) << q;
    }
    // A local name counts only together with its own namespace: each of these exists, but under
    // another one.
    EXPECT_EQ(find_prop("DAV:", "Win32FileAttributes"), std::nullopt);
    EXPECT_EQ(find_prop(kMicrosoftNs, "getetag"), std::nullopt);
    EXPECT_EQ(find_prop(kNextcloudNs, "executable"), std::nullopt);
}

}  // namespace
}  // namespace orvi::webdav
