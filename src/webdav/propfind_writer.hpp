// Writing multistatus answers for PROPFIND and PROPPATCH.
//
// Everything that is the same for every resource (the root element with its
// namespace declarations, each requested name as an empty element) is built
// once per request; a response element is then appended per resource
// straight into the caller's buffer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/root_fs.hpp"
#include "locks/lock_table.hpp"
#include "webdav/dead_props.hpp"
#include "webdav/props.hpp"

namespace orvi::webdav {

// A property name as a request gives it.
struct PropertyName {
    std::string ns;  // empty: no namespace
    std::string local;
};

enum class PropfindMode { allprop, propname, prop };

class PropfindWriter {
public:
    // allprop: the live properties (and the four Win32 ones for a Microsoft
    // client) plus any `include` names; propname: the names this service
    // knows; prop: exactly `names`.
    // With `locks`, lockdiscovery reports the locks in force on each resource;
    // with `dead_fs`, each resource's dead properties are read from there
    // (blocks: only on the pool) and reported too.
    PropfindWriter(PropfindMode mode, const std::vector<PropertyName>& names, bool microsoft_client,
                   const locks::LockTable* locks = nullptr,
                   const content::RootFs* dead_fs = nullptr);

    // The XML declaration and the opening D:multistatus element.
    const std::string& prolog() const noexcept { return prolog_; }
    static constexpr std::string_view epilog() noexcept { return "</D:multistatus>\n"; }

    // One D:response for a resource. Safe to call from several threads at
    // once (parts of one batch are formatted in parallel). Its href is href_head followed by
    // `segment` percent-encoded and, when `slash`, a "/": a member's href is
    // built from its parent's without encoding the parent again.
    void append_response(std::string& out, std::string_view href_head, std::string_view segment,
                         bool slash, const ResourceInfo& r) const;

    // About how long one response is, for sizing batches.
    std::size_t typical_response_size() const noexcept;

    // One D:response that gives every requested name the same status (a
    // PROPPATCH answer).
    void append_status_response(std::string& out, std::string_view href, int status) const;

private:
    struct Entry {
        std::optional<Prop> known;
        std::string empty_element;  // "<D:getetag/>", "<ns1:color/>"
        // allprop's own properties are left out where the resource has none
        // ("existing on the resource", RFC 4918 14.2); named ones are 404.
        bool omit_when_missing = false;
        std::string ns, local;
    };

    void add(std::optional<Prop> known, std::string_view ns, std::string_view local,
             bool omit_when_missing);
    void build_prolog();
    void append_locks_of(std::string& out, const std::string& href) const;
    void load_dead(const std::string& href, DeadProperties& out) const;

    PropfindMode mode_;
    const locks::LockTable* locks_;
    const content::RootFs* dead_fs_;
    std::vector<Entry> entries_;
    std::vector<std::string> foreign_ns_;  // declared as ns1, ns2, ...
    bool declare_[4] = {};                 // A, Z, nc, oc
    std::string prolog_;
    std::string all_empty_;  // every entry's empty element, for propname
};

}  // namespace orvi::webdav
