/*
 * Writes the XML of a PROPFIND multistatus answer. The constructor settles once what is asked for:
 * a list of entries without duplicates, each with its ready-made empty element, and a prolog
 * declaring the namespaces they use. append_response then runs per resource, sorting the entries
 * into found values under a 200 propstat and the rest under a 404 one. It only reads the writer's
 * members and keeps its scratch list per thread, so several threads can format into separate
 * buffers at once. The prolog has to precede the responses, since they use its prefixes.
 */
#include "webdav/propfind_writer.hpp"

#include <algorithm>
#include <unordered_set>

#include "webdav/lock_discovery.hpp"
#include "webdav/multistatus.hpp"
#include "webdav/path.hpp"
#include "webdav/xml.hpp"

namespace orvi::webdav {

namespace {

// The namespaces with a fixed prefix besides D, in declaration order.
struct FixedNs {
    std::string_view uri;
    std::string_view prefix;
};
// The order matters: declare_ is indexed in step with this table, and kApache and kMicrosoft below
// name its first two positions.
constexpr FixedNs kFixed[4] = {
    {kApacheNs, "A"}, {kMicrosoftNs, "Z"}, {kNextcloudNs, "nc"}, {kOwncloudNs, "oc"}};
constexpr std::size_t kApache = 0, kMicrosoft = 1;

constexpr Prop kAllprop[] = {
    Prop::creationdate,   Prop::displayname,   Prop::getcontentlanguage, Prop::getcontentlength,
    Prop::getcontenttype, Prop::getetag,       Prop::getlastmodified,    Prop::lockdiscovery,
    Prop::resourcetype,   Prop::supportedlock,
};
constexpr Prop kMicrosoftAllprop[] = {
    Prop::win32_creation_time,
    Prop::win32_file_attributes,
    Prop::win32_last_access_time,
    Prop::win32_last_modified_time,
};
// Announced by propname but left out of allprop, so a client gets their values only by naming
// them.
constexpr Prop kPropnameExtra[] = {
    Prop::quota_available_bytes,
    Prop::quota_used_bytes,
    Prop::executable,
    Prop::win32_last_access_time,
};

std::string_view namespace_of(Prop p) {
    const std::string_view q = qualified_name(p);
    if (q.starts_with("A:")) return kApacheNs;
    if (q.starts_with("Z:")) return kMicrosoftNs;
    return kDavNs;
}

std::string_view local_of(Prop p) {
    const std::string_view q = qualified_name(p);
    return q.substr(q.find(':') + 1);
}

// An attribute value in double quotes; whitespace characters are written as
// references so attribute normalisation cannot change the URI.
void append_xml_attr(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            // An apostrophe and ">" pass unchanged; both are legal inside a double-quoted value.
            default:
                out += c;
        }
    }
}

// Built on first use and then shared; initialising a function-local static is thread-safe, which
// matters as responses are formatted on several threads.
const std::string& ok_line() {
    static const std::string line = status_line(200);
    return line;
}

const std::string& not_found_line() {
    static const std::string line = status_line(404);
    return line;
}

}  // namespace

PropfindWriter::PropfindWriter(PropfindMode mode, const std::vector<PropertyName>& names,
                               bool microsoft_client, const locks::LockTable* locks,
                               const content::RootFs* dead_fs)
    : mode_(mode), locks_(locks), dead_fs_(dead_fs) {
    std::unordered_set<std::string> seen;
    // The \x01 keeps the two parts apart: without it, namespace "ab" with name "c" and namespace
    // "a" with name "bc" would share a key.
    auto key = [](std::string_view ns, std::string_view local) {
        std::string k(ns);
        k += '\x01';
        k += local;
        return k;
    };
    auto add_known = [&](Prop p, bool omit) {
        if (seen.insert(key(namespace_of(p), local_of(p))).second)
            add(p, namespace_of(p), local_of(p), omit);
    };

    switch (mode) {
        case PropfindMode::allprop:
            for (Prop p : kAllprop) add_known(p, true);
            if (microsoft_client)
                for (Prop p : kMicrosoftAllprop) add_known(p, true);
            break;
        case PropfindMode::propname:
            for (Prop p : kAllprop) add_known(p, false);
            for (Prop p : kPropnameExtra) add_known(p, false);
            declare_[kApache] = declare_[kMicrosoft] = true;
            break;
        case PropfindMode::prop:
            break;
    }
    // `prop` names, or allprop's `include` names.
    if (mode != PropfindMode::propname) {
        // With allprop the defaults are already in `seen`, so including getcontentlanguage adds no
        // second entry but clears its omit flag, and a resource without one then lists it under
        // 404. A name repeated in a prop request is likewise written once.
        for (const PropertyName& n : names) {
            const std::optional<Prop> known = find_prop(n.ns, n.local);
            if (seen.insert(key(n.ns, n.local)).second) {
                add(known, n.ns, n.local, false);
            } else if (known) {
                // Named explicitly: report it even where it has no value.
                for (Entry& e : entries_)
                    if (e.known == known) e.omit_when_missing = false;
            }
        }
    }
    // Joined once here, because propname answers and append_status_response repeat the same run of
    // elements for each resource.
    for (const Entry& e : entries_) all_empty_ += e.empty_element;
    build_prolog();
}

// Fixes an entry's element text and records the namespace it needs. It must run for every entry
// before build_prolog, which declares just what was recorded.
void PropfindWriter::add(std::optional<Prop> known, std::string_view ns, std::string_view local,
                         bool omit_when_missing) {
    Entry e{known, {}, omit_when_missing, std::string(ns), std::string(local)};
    e.empty_element = '<';
    if (ns == kDavNs) {
        e.empty_element += "D:";
    } else if (!ns.empty()) {
        std::size_t i = 0;
        while (i < 4 && kFixed[i].uri != ns) ++i;
        if (i < 4) {
            declare_[i] = true;
            e.empty_element += kFixed[i].prefix;
        } else {
            // Foreign namespaces are numbered by first appearance and reused: two names in the
            // same unknown namespace both become "ns1:...". build_prolog counts the same way, so
            // the prefixes agree.
            std::size_t n = 0;
            while (n < foreign_ns_.size() && foreign_ns_[n] != ns) ++n;
            if (n == foreign_ns_.size()) foreign_ns_.emplace_back(ns);
            e.empty_element += "ns" + std::to_string(n + 1);
        }
        e.empty_element += ':';
    }
    // With no default namespace declared anywhere, an unprefixed name is in
    // no namespace, as the request had it.
    e.empty_element += local;
    e.empty_element += "/>";
    entries_.push_back(std::move(e));
}

void PropfindWriter::build_prolog() {
    prolog_ = kXmlDeclaration;
    prolog_ += "<D:multistatus xmlns:D=\"DAV:\"";
    for (std::size_t i = 0; i < 4; ++i) {
        if (!declare_[i]) continue;
        prolog_ += " xmlns:";
        prolog_ += kFixed[i].prefix;
        prolog_ += "=\"";
        prolog_ += kFixed[i].uri;
        prolog_ += '"';
    }
    for (std::size_t n = 0; n < foreign_ns_.size(); ++n) {
        prolog_ += " xmlns:ns" + std::to_string(n + 1) + "=\"";
        // These URIs come from the caller's property names, so unlike the fixed ones above they
        // must be escaped.
        append_xml_attr(prolog_, foreign_ns_[n]);
        prolog_ += '"';
    }
    prolog_ += ">\n";
}

void PropfindWriter::append_response(std::string& out, std::string_view href_head,
                                     std::string_view segment, bool slash,
                                     const ResourceInfo& r) const {
    out += "<D:response><D:href>";
    // Offsets are kept rather than a view, since `out` may reallocate as it grows. They span the
    // complete href, from which the path is recovered later.
    const std::size_t href_start = out.size();
    out += href_head;
    append_href_segment(out, segment);
    if (slash) out += '/';
    const std::size_t href_end = out.size();
    out += "</D:href>";

    if (mode_ == PropfindMode::propname) {
        out += "<D:propstat><D:prop>";
        out += all_empty_;
        if (dead_fs_) {
            DeadProperties dead;
            // Stored properties are listed by name only, with the third field left empty, as
            // propname reports no values.
            load_dead(std::string(out, href_start, href_end - href_start), dead);
            for (const DeadProperty& p : dead) append_dead_property(out, {p.ns, p.local, {}});
        }
        out += "</D:prop><D:status>";
        out += ok_line();
        out += "</D:status></D:propstat></D:response>\n";
        return;
    }

    // Which entries had no value; per thread, so nothing is allocated per
    // response once it has grown.
    thread_local std::vector<std::uint32_t> missing;
    missing.clear();
    // Marks where the 200 propstat opens, so that it can be taken back if no value turns up;
    // first_value, just after the opening tags, tells whether one did.
    const std::size_t start = out.size();
    out += "<D:propstat><D:prop>";
    const std::size_t first_value = out.size();
    // Locks and dead properties are found by the resource's path.
    std::string href;
    if (locks_ || dead_fs_) href.assign(out, href_start, href_end - href_start);
    DeadProperties dead;
    if (dead_fs_) load_dead(href, dead);
    auto dead_named = [&](const Entry& e) {
        return std::find_if(dead.begin(), dead.end(),
                            [&](const DeadProperty& p) { return p.is(e.ns, e.local); });
    };
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        // Handled before the missing test: with a lock table this entry always counts as found,
        // even when no lock covers the resource.
        if (e.known == Prop::lockdiscovery && locks_) {
            append_locks_of(out, href);
            continue;
        }
        // Unknown names, and the Windows times a client set, from the store.
        const bool stored = !e.known || e.known == Prop::win32_creation_time ||
                            e.known == Prop::win32_file_attributes;
        // A stored value is preferred to the one append_property would derive from the file. For
        // any other known property a stored value of the same name is ignored.
        if (auto it = dead_named(e); stored && it != dead.end()) {
            append_dead_property(out, *it);
            continue;
        }
        // The size test further down counts any growth of `out` as a found value, so
        // append_property must write nothing when it returns false.
        if (e.known && append_property(out, *e.known, r)) continue;
        if (!e.omit_when_missing) missing.push_back(std::uint32_t(i));
    }
    if (mode_ == PropfindMode::allprop) {
        for (const DeadProperty& p : dead) {
            // Properties already in the entries were dealt with in the loop above; skipping them
            // keeps an included dead property from appearing twice.
            const bool named = std::any_of(entries_.begin(), entries_.end(),
                                           [&](const Entry& e) { return p.is(e.ns, e.local); });
            if (!named) append_dead_property(out, p);
        }
    }
    // Two names asked for and neither found: the size is unchanged and `missing` holds two, so the
    // opened propstat is cut off and only the 404 one remains. With one found, both propstats are
    // written.
    if (out.size() != first_value || missing.empty()) {
        // Found values, or nothing at all asked for: an empty 200 propstat
        // keeps the response valid (it needs at least one).
        out += "</D:prop><D:status>";
        out += ok_line();
        out += "</D:status></D:propstat>";
    } else {
        out.resize(start);
    }
    if (!missing.empty()) {
        out += "<D:propstat><D:prop>";
        for (std::uint32_t i : missing) out += entries_[i].empty_element;
        out += "</D:prop><D:status>";
        out += not_found_line();
        out += "</D:status></D:propstat>";
    }
    out += "</D:response>\n";
}

// Parsing the href undoes the prefix, the percent-encoding and any trailing "/", giving the path
// that locks are looked up by. An href that does not parse is reported with an empty lock list.
void PropfindWriter::append_locks_of(std::string& out, const std::string& href) const {
    PathResult parsed = parse_request_path(href);
    const auto* path = std::get_if<ResourcePath>(&parsed);
    append_lock_discovery(out, path ? locks_->covering(path->path) : std::vector<locks::Lock>{});
}

// When the href does not parse, `out` is left as it was, which for both callers means no dead
// properties.
void PropfindWriter::load_dead(const std::string& href, DeadProperties& out) const {
    PathResult parsed = parse_request_path(href);
    if (const auto* path = std::get_if<ResourcePath>(&parsed))
        load_dead_properties(*dead_fs_, path->path, out);
}

// A rough estimate used to size batches: ten entries whose empty elements total 200 bytes give 256
// + 400 + 320 = 976, so a 512 KiB hop takes 537 members. The constant term keeps it from being
// zero, which matters as the caller divides by it.
std::size_t PropfindWriter::typical_response_size() const noexcept {
    // An href, the propstat frames, and each property's tags and a value.
    return 256 + all_empty_.size() * 2 + entries_.size() * 32;
}

// Reports all requested properties under one status. The href goes out as given, so it must
// already be encoded, unlike the segment append_response takes.
void PropfindWriter::append_status_response(std::string& out, std::string_view href,
                                            int status) const {
    out += "<D:response><D:href>";
    out += href;
    out += "</D:href><D:propstat><D:prop>";
    out += all_empty_;
    out += "</D:prop><D:status>";
    out += status_line(status);
    out += "</D:status></D:propstat></D:response>\n";
}

}  // namespace orvi::webdav
