// Dead properties (--dav-props): what clients set with PROPPATCH and this
// service only stores, kept with the file in one extended attribute, so
// they go wherever a rename takes the file and leave with it.
//
// The attribute "user.dav.properties" holds the properties one after
// another, each as three NUL-terminated UTF-8 strings: the namespace URI
// (empty for none), the local name, and the value (the element's content
// as XML, elements inside declaring their own namespaces). XML text cannot
// hold NUL, so nothing needs escaping. At most kMaxDeadPropsSize bytes;
// file systems may allow less (ext4 about 4 KiB per file).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/root_fs.hpp"

namespace orvi::webdav {

inline constexpr const char* kDeadPropsXattr = "user.dav.properties";
inline constexpr std::size_t kMaxDeadPropsSize = 32 * 1024;

struct DeadProperty {
    std::string ns;
    std::string local;
    std::string value;  // XML content

    bool is(std::string_view n, std::string_view l) const { return ns == n && local == l; }
};
using DeadProperties = std::vector<DeadProperty>;

std::string encode_dead_properties(const DeadProperties& props);
// Nothing when the bytes are not in that form.
std::optional<DeadProperties> decode_dead_properties(std::string_view bytes);

// The resource's properties (none is an empty list). Blocks.
int load_dead_properties(const content::RootFs& fs, std::string_view rel, DeadProperties& out);
// Replaces them all in one write (an empty list removes the attribute);
// E2BIG beyond kMaxDeadPropsSize. Blocks.
int store_dead_properties(const content::RootFs& fs, std::string_view rel,
                          const DeadProperties& props);

// After a COPY: the properties of `from` (and, when `recursive`, of every
// member beneath it, up to kMaxCopiedMembers, while the names waiting their
// turn take at most kMaxPendingPathBytes) go to the same names beneath
// `to`. Blocks.
inline constexpr std::size_t kMaxCopiedMembers = 100'000;
inline constexpr std::size_t kMaxPendingPathBytes = 8 << 20;
void copy_dead_properties(const content::RootFs& fs, const std::string& from, const std::string& to,
                          bool recursive);

// The property as an element: <local xmlns="ns">value</local>.
void append_dead_property(std::string& out, const DeadProperty& p);

}  // namespace orvi::webdav
