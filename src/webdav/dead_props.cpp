/*
 * Keeps a resource's properties as one byte string in an extended attribute. A load decodes what a
 * store encoded, and a store replaces the full list, so changing one property means loading,
 * editing and storing them all. The tree copy passes the attribute from name to name without
 * decoding it here. Rendering as XML is separate and works on a decoded property.
 */
#include "webdav/dead_props.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "content/xattr.hpp"
#include "webdav/xml.hpp"
#include "webdav/xml_text.hpp"

namespace orvi::webdav {

std::string encode_dead_properties(const DeadProperties& props) {
    std::string out;
    for (const DeadProperty& p : props) {
        // An empty field still gets its terminator, so a record always has three: an empty
        // namespace, local name a and value x become NUL a NUL x NUL, five bytes.
        for (const std::string* s : {&p.ns, &p.local, &p.value}) {
            out += *s;
            out += '\0';
        }
    }
    return out;
}

std::optional<DeadProperties> decode_dead_properties(std::string_view bytes) {
    DeadProperties out;
    while (!bytes.empty()) {
        DeadProperty p;
        for (std::string* s : {&p.ns, &p.local, &p.value}) {
            const auto end = bytes.find('\0');
            // One unterminated field rejects the whole input, including the properties already
            // decoded.
            if (end == std::string_view::npos) return std::nullopt;
            s->assign(bytes.substr(0, end));
            bytes.remove_prefix(end + 1);
        }
        if (p.local.empty()) return std::nullopt;
        out.push_back(std::move(p));
    }
    return out;
}

int load_dead_properties(const content::RootFs& fs, std::string_view rel, DeadProperties& out) {
    out.clear();
    std::string bytes;
    switch (const int err = content::get_xattr(fs, rel, kDeadPropsXattr, bytes)) {
        case 0:
            break;
        case ENODATA:
        case ENOTSUP:
            return 0;
        default:
            return err;
    }
    // Something else wrote the attribute: no properties rather than a failure.
    if (auto decoded = decode_dead_properties(bytes)) out = std::move(*decoded);
    return 0;
}

int store_dead_properties(const content::RootFs& fs, std::string_view rel,
                          const DeadProperties& props) {
    if (props.empty()) {
        // Nothing to remove where nothing can be stored.
        const int err = content::remove_xattr(fs, rel, kDeadPropsXattr);
        return err == ENOTSUP ? 0 : err;
    }
    const std::string bytes = encode_dead_properties(props);
    // Checked before the write, so an oversized list leaves the stored one as it was.
    if (bytes.size() > kMaxDeadPropsSize) return E2BIG;
    return content::set_xattr(fs, rel, kDeadPropsXattr, bytes);
}

void copy_dead_properties(const content::RootFs& fs, const std::string& from, const std::string& to,
                          bool recursive) {
    std::vector<std::pair<std::string, std::string>> pending{{from, to}};
    std::size_t pending_bytes = 0;  // beyond the first pair
    std::size_t copied = 0;
    while (!pending.empty() && copied++ < kMaxCopiedMembers) {
        auto [src, dst] = std::move(pending.back());
        pending.pop_back();
        // The first pair was never added to the total, so subtracting it would wrap the unsigned
        // count; copied is already 1 while that pair is handled.
        if (copied > 1) pending_bytes -= src.size() + dst.size();
        content::copy_xattr(fs, src, dst, kDeadPropsXattr);
        std::vector<content::DirEntry> members;
        if (!recursive || fs.list(src, members) != 0) continue;
        for (const content::DirEntry& m : members) {
            if (S_ISLNK(m.st.st_mode)) continue;
            std::string member_src = src + "/" + m.name;
            std::string member_dst = dst + "/" + m.name;
            // Full paths, each as long as its depth: a wide directory deep
            // down would otherwise queue a path per member.
            const std::size_t bytes = member_src.size() + member_dst.size();
            // Ends the queueing for this directory only; pairs already waiting are still handled.
            if (pending_bytes + bytes > kMaxPendingPathBytes) break;
            pending_bytes += bytes;
            pending.emplace_back(std::move(member_src), std::move(member_dst));
        }
    }
}

// The D prefix has to be declared by an enclosing element. The value goes in unescaped because it
// is already XML. An empty namespace gives an empty xmlns, which keeps the element out of a
// surrounding default namespace.
void append_dead_property(std::string& out, const DeadProperty& p) {
    if (p.ns == kDavNs) {
        out += "<D:" + p.local;
    } else {
        out += '<' + p.local + " xmlns=\"";
        append_xml_attribute(out, p.ns);
        out += '"';
    }
    if (p.value.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += p.value;
    out += p.ns == kDavNs ? "</D:" + p.local + '>' : "</" + p.local + '>';
}

}  // namespace orvi::webdav
