/*
 * Formats a resource's live properties as XML from its stat data and name. kNames ties each Prop
 * to its namespace, local name and prefixed tag; find_prop searches it to turn a requested name
 * into a Prop, and append_property takes a Prop, picks the value and writes the element. A
 * property that has no value for the resource yields false and leaves the buffer untouched, so the
 * caller can tell it is missing.
 */
#include "webdav/props.hpp"

#include <algorithm>
#include <charconv>

#include "http/http_date.hpp"
#include "http/media_types.hpp"
#include "webdav/etag.hpp"
#include "webdav/xml_text.hpp"

namespace orvi::webdav {

namespace {

struct PropName {
    std::string_view ns;
    std::string_view local;
    std::string_view qualified;
};

constexpr std::string_view kDav = "DAV:";

// Indexed by Prop's numeric value, so the rows must stay in the order of the enum: Prop::getetag
// is 5 and its row is the sixth. A row out of place would give a property another one's tag, and
// find_prop would return the wrong Prop.
constexpr PropName kNames[kPropCount] = {
    {kDav, "creationdate", "D:creationdate"},
    {kDav, "displayname", "D:displayname"},
    {kDav, "getcontentlanguage", "D:getcontentlanguage"},
    {kDav, "getcontentlength", "D:getcontentlength"},
    {kDav, "getcontenttype", "D:getcontenttype"},
    {kDav, "getetag", "D:getetag"},
    {kDav, "getlastmodified", "D:getlastmodified"},
    {kDav, "lockdiscovery", "D:lockdiscovery"},
    {kDav, "resourcetype", "D:resourcetype"},
    {kDav, "supportedlock", "D:supportedlock"},
    {kDav, "quota-available-bytes", "D:quota-available-bytes"},
    {kDav, "quota-used-bytes", "D:quota-used-bytes"},
    {kApacheNs, "executable", "A:executable"},
    {kMicrosoftNs, "Win32CreationTime", "Z:Win32CreationTime"},
    {kMicrosoftNs, "Win32FileAttributes", "Z:Win32FileAttributes"},
    {kMicrosoftNs, "Win32LastAccessTime", "Z:Win32LastAccessTime"},
    {kMicrosoftNs, "Win32LastModifiedTime", "Z:Win32LastModifiedTime"},
};

constexpr std::string_view kSupportedLock =
    "<D:supportedlock>"
    "<D:lockentry><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype>"
    "</D:lockentry>"
    "<D:lockentry><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype>"
    "</D:lockentry>"
    "</D:supportedlock>";

// The local offset from UTC at t, in seconds.
long local_offset(std::time_t t) {
    std::tm tm{};
    // If the conversion fails the offset is 0, and the caller prints the time as UTC.
    return localtime_r(&t, &tm) ? tm.tm_gmtoff : 0;
}

// The creation time, or when the file system keeps none, the earlier of
// the status change and the modification.
std::time_t creation_time(const ResourceInfo& r) {
    if (r.birth) return r.birth->tv_sec;
    // A chmod moves st_ctim forward but leaves st_mtim alone, while setting the file's times can
    // move st_mtim back, so neither is reliably the older one.
    return std::min(r.st.st_ctim.tv_sec, r.st.st_mtim.tv_sec);
}

void open_tag(std::string& out, Prop p) {
    out += '<';
    out += kNames[std::size_t(p)].qualified;
    out += '>';
}

void close_tag(std::string& out, Prop p) {
    out += "</";
    out += kNames[std::size_t(p)].qualified;
    out += '>';
}

void append_date_property(std::string& out, Prop p, std::time_t t) {
    open_tag(out, p);
    http::append_http_date(out, t);
    close_tag(out, p);
}

}  // namespace

std::string_view qualified_name(Prop p) noexcept {
    return kNames[std::size_t(p)].qualified;
}

// A linear scan with exact, case-sensitive comparison. The local name is compared first because
// most rows share the DAV: namespace and would pass the other test.
std::optional<Prop> find_prop(std::string_view ns, std::string_view local) noexcept {
    for (std::size_t i = 0; i < kPropCount; ++i) {
        if (kNames[i].local == local && kNames[i].ns == ns) return Prop(i);
    }
    return std::nullopt;
}

void append_rfc3339_local(std::string& out, std::time_t t) {
    const long offset = local_offset(t);
    // The offset is added before the split into fields, so these are local clock digits: t = 0 at
    // an offset of 3600 gives 1970-01-01T01:00:00+01:00.
    const http::CivilTime c = http::civil_time(std::int64_t(t) + offset);
    http::append_year(out, c.year);
    out += '-';
    http::append_digits(out, c.month, 2);
    out += '-';
    http::append_digits(out, c.day, 2);
    out += 'T';
    http::append_digits(out, c.hour, 2);
    out += ':';
    http::append_digits(out, c.minute, 2);
    out += ':';
    http::append_digits(out, c.second, 2);
    // RFC 3339 only has minute offsets; the zones that had second offsets
    // (local mean time) did so long before any file existed.
    const long minutes = (offset < 0 ? -offset : offset) / 60;
    // The sign is written apart from the digits, which come from the absolute offset: -12600 gives
    // 210 minutes and thus -03:30. Dividing the negative value would produce huge numbers in the
    // unsigned casts.
    out += offset < 0 ? '-' : '+';
    http::append_digits(out, std::uint64_t(minutes / 60), 2);
    out += ':';
    http::append_digits(out, std::uint64_t(minutes % 60), 2);
}

// Each refusal returns before the opening tag is written, which is what keeps the buffer untouched
// on false. A new case must keep that order.
bool append_property(std::string& out, Prop p, const ResourceInfo& r) {
    switch (p) {
        case Prop::creationdate:
            open_tag(out, p);
            append_rfc3339_local(out, creation_time(r));
            close_tag(out, p);
            return true;
        case Prop::displayname:
            // A name that is not XML text would make the whole answer
            // unreadable; the href still names the resource.
            if (!is_xml_text(r.name)) return false;
            open_tag(out, p);
            append_xml_text(out, r.name);
            close_tag(out, p);
            return true;
        case Prop::getcontentlength:
            if (r.collection) return false;
            open_tag(out, p);
            http::append_digits(out, std::uint64_t(r.st.st_size), 1);
            close_tag(out, p);
            return true;
        case Prop::getcontenttype:
            open_tag(out, p);
            append_xml_text(out,
                            r.collection ? "httpd/unix-directory" : http::media_type_for(r.name));
            close_tag(out, p);
            return true;
        case Prop::getetag:
            if (!r.has_mtime) return false;
            open_tag(out, p);
            append_entity_tag(out, r.st);
            close_tag(out, p);
            return true;
        case Prop::getlastmodified:
            if (!r.has_mtime) return false;
            append_date_property(out, p, r.st.st_mtim.tv_sec);
            return true;
        case Prop::lockdiscovery:
            // ResourceInfo carries no locks, so the element is always empty here; PropfindWriter,
            // which may hold a lock table, reports the ones in force.
            out += "<D:lockdiscovery/>";
            return true;
        case Prop::resourcetype:
            out += r.collection ? "<D:resourcetype><D:collection/></D:resourcetype>"
                                : "<D:resourcetype/>";
            return true;
        case Prop::supportedlock:
            out += kSupportedLock;
            return true;
        case Prop::executable:
            if (!S_ISREG(r.st.st_mode)) return false;
            // Only the owner's execute bit counts: mode 0755 gives T, while 0644 and 0655 give F.
            out += (r.st.st_mode & S_IXUSR) ? "<A:executable>T</A:executable>"
                                            : "<A:executable>F</A:executable>";
            return true;
        case Prop::win32_creation_time:
            append_date_property(out, p, creation_time(r));
            return true;
        case Prop::win32_last_access_time:
            append_date_property(out, p, r.st.st_atim.tv_sec);
            return true;
        case Prop::win32_last_modified_time:
            if (!r.has_mtime) return false;
            append_date_property(out, p, r.st.st_mtim.tv_sec);
            return true;
        case Prop::win32_file_attributes: {
            // FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_ARCHIVE, plus
            // FILE_ATTRIBUTE_HIDDEN for dot names, as Windows shows them.
            unsigned attributes = r.collection ? 0x10 : 0x20;
            if (r.name.starts_with('.')) attributes |= 0x02;
            char hex[9];
            constexpr char kHex[] = "0123456789abcdef";
            // Fills from the right, lowest four bits first, which also yields the leading zeros: a
            // file named .profile has 0x20 | 0x02 = 0x22 and is written as 00000022.
            for (int i = 7; i >= 0; --i, attributes >>= 4) hex[i] = kHex[attributes & 0xF];
            open_tag(out, p);
            out.append(hex, 8);
            close_tag(out, p);
            return true;
        }
        case Prop::getcontentlanguage:
        case Prop::quota_available_bytes:
        case Prop::quota_used_bytes:
            // These names are in kNames, so find_prop recognises them and a PROPPATCH of one is
            // refused as protected, but there is no value to report here.
            return false;
    }
    return false;
}

}  // namespace orvi::webdav
