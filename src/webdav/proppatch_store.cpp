/*
 * Works through a PROPPATCH in memory before writing anything: the stored dead properties are
 * loaded, kind_of sorts every instruction, and each one edits that copy, notes a file time or is
 * refused. Writing starts only when no instruction was refused, with the dead properties stored
 * first and the file times set after them. The result holds one PropStatus per instruction, in
 * request order.
 */
#include "webdav/proppatch_store.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "content/xattr.hpp"
#include "http/http_date.hpp"
#include "webdav/props.hpp"

namespace orvi::webdav {

namespace {

enum class Kind { dead, protected_live, mtime, atime };

// The Microsoft names are tested before find_prop because the property table lists all four, and
// the general lookup would class them as protected.
Kind kind_of(const XmlElement& e) {
    if (e.ns == kMicrosoftNs) {
        if (e.name == "Win32LastModifiedTime") return Kind::mtime;
        if (e.name == "Win32LastAccessTime") return Kind::atime;
        // Kept as given, and reported instead of what the file system says.
        if (e.name == "Win32CreationTime" || e.name == "Win32FileAttributes") return Kind::dead;
    }
    return find_prop(e.ns, e.name) ? Kind::protected_live : Kind::dead;
}

std::optional<struct timespec> time_value(const XmlElement& e) {
    const auto t = http::parse_http_date(e.text);
    if (!t) return std::nullopt;
    return timespec{*t, 0};
}

bool no_room(int err) {
    return err == ENOSPC || err == EDQUOT || err == E2BIG || err == ENOTSUP || err == ERANGE;
}

}  // namespace

std::vector<PropStatus> apply_proppatch(const content::RootFs& fs, std::string_view rel,
                                        const std::vector<PropInstruction>& instructions) {
    std::vector<PropStatus> out;
    DeadProperties props;
    const int loaded = load_dead_properties(fs, rel, props);
    std::optional<struct timespec> atime, mtime;
    // A failed load does not return here: the loop still has to run so that out holds an entry per
    // instruction for fail_all to mark.
    bool failed = loaded != 0;
    bool dead_changed = false;
    for (const PropInstruction& in : instructions) {
        PropStatus s{in.prop.ns, in.prop.name, 200};
        switch (kind_of(in.prop)) {
            case Kind::protected_live:
                s.status = 403;
                break;
            case Kind::mtime:
            case Kind::atime: {
                auto t = in.set ? time_value(in.prop) : std::nullopt;
                if (!in.set) {
                    s.status = 403;  // a file always has its times
                } else if (!t) {
                    s.status = 409;
                } else {
                    (kind_of(in.prop) == Kind::mtime ? mtime : atime) = t;
                }
                break;
            }
            case Kind::dead: {
                // Searches props as the earlier instructions left it, so setting a name twice
                // keeps the last value, and a set followed by a remove leaves it absent.
                auto it = std::find_if(props.begin(), props.end(), [&](const DeadProperty& p) {
                    return p.is(in.prop.ns, in.prop.name);
                });
                if (in.set) {
                    DeadProperty p{in.prop.ns, in.prop.name, {}};
                    serialise_xml_content(in.prop, p.value);
                    if (it != props.end())
                        *it = std::move(p);
                    else
                        props.push_back(std::move(p));
                } else if (it != props.end()) {
                    props.erase(it);
                }
                // Also set when the name to remove was absent: that instruction still gets 200,
                // and the unchanged list is stored again.
                dead_changed = true;
                break;
            }
        }
        failed = failed || s.status != 200;
        out.push_back(std::move(s));
    }
    auto fail_all = [&](int status) {
        for (PropStatus& s : out) s.status = status;
    };
    // Tested before failed, which is true here as well: the 424 branch would blame other
    // instructions when the load itself was the cause.
    if (loaded) {
        fail_all(no_room(loaded) ? 507 : 500);
        return out;
    }
    // Nothing has been written yet, so returning is enough to drop the edits: setting a dead
    // property together with D:getetag answers 424 and 403.
    if (failed) {
        // RFC 4918 9.2: all or nothing; the others failed because of these.
        for (PropStatus& s : out)
            if (s.status == 200) s.status = 424;
        return out;
    }
    if (dead_changed) {
        if (const int err = store_dead_properties(fs, rel, props)) {
            fail_all(no_room(err) ? 507 : 500);
            return out;
        }
    }
    if (atime || mtime) {
        if (const int err = content::set_file_times(fs, rel, atime, mtime)) {
            for (PropStatus& s : out)
                if (s.ns == kMicrosoftNs &&
                    (s.local == "Win32LastModifiedTime" || s.local == "Win32LastAccessTime"))
                    s.status = err == EPERM || err == EACCES ? 403 : 500;
        }
    }
    return out;
}

}  // namespace orvi::webdav
