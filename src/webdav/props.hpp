// The live properties this service reports, and their values as XML.
//
// Values are pure functions of a resource's status information and name, so
// they are formatted on the blocking pool straight into the answer's buffer.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orvi::webdav {

// Namespaces with a fixed prefix in multistatus answers.
inline constexpr std::string_view kApacheNs = "http://apache.org/dav/props/";   // A
inline constexpr std::string_view kMicrosoftNs = "urn:schemas-microsoft-com:";  // Z
inline constexpr std::string_view kNextcloudNs = "http://nextcloud.org/ns";     // nc
inline constexpr std::string_view kOwncloudNs = "http://owncloud.org/ns";       // oc

enum class Prop : std::uint8_t {
    creationdate,
    displayname,
    getcontentlanguage,
    getcontentlength,
    getcontenttype,
    getetag,
    getlastmodified,
    lockdiscovery,
    resourcetype,
    supportedlock,
    quota_available_bytes,
    quota_used_bytes,
    executable,                // A:
    win32_creation_time,       // Z:
    win32_file_attributes,     // Z:
    win32_last_access_time,    // Z:
    win32_last_modified_time,  // Z:
};
inline constexpr std::size_t kPropCount = 17;

// The property's element name with its prefix, as written ("D:getetag").
std::string_view qualified_name(Prop p) noexcept;
// The known property with that namespace URI and local name.
std::optional<Prop> find_prop(std::string_view ns, std::string_view local) noexcept;

// What the values are computed from.
struct ResourceInfo {
    struct stat st {};
    bool collection = false;
    std::string_view name;  // last path segment, "" for the root
    // Creation time, when the file system reports one (statx STATX_BTIME).
    std::optional<struct timespec> birth;
    // False when the file system did not report a modification time: then
    // there is neither an entity tag nor a getlastmodified.
    bool has_mtime = true;
};

// Appends the whole element ("<D:getetag>…</D:getetag>") and returns true,
// or appends nothing and returns false when the resource has no such value.
bool append_property(std::string& out, Prop p, const ResourceInfo& r);

// The pieces, exposed for tests and reuse.

// RFC 3339 in the local time zone, always with a numeric offset
// ("2026-12-21T10:15:30+01:00", "+00:00" for UTC).
void append_rfc3339_local(std::string& out, std::time_t t);

}  // namespace orvi::webdav
