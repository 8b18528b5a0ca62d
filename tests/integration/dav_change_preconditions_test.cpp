// If-Match, If-None-Match and If-Unmodified-Since on the methods that change
// a resource: a client that guards a delete or a rename with the entity tag
// it saw must never lose a concurrent edit, and a refused request changes
// nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "http/http_date.hpp"
#include "support/server_fixture.hpp"

namespace orvi::test {
namespace {

namespace fs = std::filesystem;

// The double quotes are part of the value, because HTTP sends an entity tag as a quoted string.
// The test relies on no file made by reset() having this tag.
constexpr const char* kStale = "\"1-2-3\"";
// Far enough back that a file written by reset() has been modified since, so If-Unmodified-Since
// with this date fails.
constexpr const char* kLongAgo = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr const char* kPropertyUpdate =
    "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
    "<Z:color xmlns:Z=\"urn:x\">red</Z:color></D:prop></D:set></D:propertyupdate>";
constexpr const char* kLockInfo =
    "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:exclusive/>"
    "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";

class DavChangePreconditions : public GuestDavFixture {
protected:
    // f.txt "F", d/x "X"
    void reset() {
        // Cases delete, move and create entries, so each one has to start from an emptied root.
        clear_root();
        fs::create_directories(root() / "d");
        write_file(root() / "f.txt", "F");
        write_file(root() / "d" / "x", "X");
    }

    // Hides the fixture's send so that table rows need no destination. The fields come by value
    // because one may be appended before they are moved on.
    RawResponse send(const std::string& method, const std::string& target, Headers fields,
                     const std::string& body = {}) {
        // The destination is the same for both methods, which lets expect_untouched() look for one
        // known name.
        if (method == "COPY" || method == "MOVE") fields.emplace_back("Destination", "/dav/moved");
        return GuestDavFixture::send(method, target, std::move(fields), body);
    }

    // The state every refused request must leave.
    void expect_untouched() {
        // Comparing contents, not just existence, also catches a file that was truncated or
        // replaced before the request was refused.
        EXPECT_EQ(read_file(root() / "f.txt"), "F");
        EXPECT_EQ(read_file(root() / "d" / "x"), "X");
        // COPY and MOVE would create "moved"; MKCOL and LOCK on an unmapped path would create
        // "new".
        EXPECT_FALSE(fs::exists(root() / "moved"));
        EXPECT_FALSE(fs::exists(root() / "new"));
    }
};

// A field value from the resource as it is when the case runs.
enum class Value { stale, current, any, long_ago, future };

// For Value::current the target must exist and be in its final state when this is called, so call
// it after reset() and before the request.
std::string field_value(Value v, const fs::path& target) {
    switch (v) {
        case Value::stale:
            return kStale;
        case Value::current:
            // The quotes are added here to give the tag the form it has in a header field.
            return '"' + entity_tag_of(target) + '"';
        case Value::any:
            return "*";
        case Value::long_ago:
            return kLongAgo;
        case Value::future:
            break;
    }
    // Value::future leaves the switch to get here. One hour ahead is well past the time of a file
    // just written, so the one-second resolution of HTTP dates cannot upset the case.
    return http::format_http_date(std::time(nullptr) + 3600);
}

TEST_F(DavChangePreconditions, EveryChangingMethodHonoursTheFields) {
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        const char* field;
        Value value;
        int status;
        const char* body = "";
        // An empty string means that nothing is removed. It fills the position when a row has to
        // reach `created`, as in copy_current.
        const char* gone = nullptr;     // removed by the request; with `created`
        const char* created = nullptr;  // null: nothing may change
    };
    const Case cases[] = {
        // A failed condition: 412, and nothing changes.
        {"delete_stale", "DELETE", "/dav/f.txt", "If-Match", Value::stale, 412},
        {"delete_dir_stale", "DELETE", "/dav/d/", "If-Match", Value::stale, 412},
        {"delete_existing_if_none_match_any", "DELETE", "/dav/f.txt", "If-None-Match", Value::any,
         412},
        {"delete_if_none_match_current", "DELETE", "/dav/f.txt", "If-None-Match", Value::current,
         412},
        {"delete_modified_since", "DELETE", "/dav/f.txt", "If-Unmodified-Since", Value::long_ago,
         412},
        {"copy_stale_source", "COPY", "/dav/f.txt", "If-Match", Value::stale, 412},
        {"move_stale_source", "MOVE", "/dav/f.txt", "If-Match", Value::stale, 412},
        {"move_dir_stale", "MOVE", "/dav/d/", "If-Match", Value::stale, 412},
        {"proppatch_stale", "PROPPATCH", "/dav/f.txt", "If-Match", Value::stale, 412,
         kPropertyUpdate},
        {"lock_stale", "LOCK", "/dav/f.txt", "If-Match", Value::stale, 412, kLockInfo},
        {"lock_unmapped_if_match", "LOCK", "/dav/new", "If-Match", Value::any, 412, kLockInfo},
        {"mkcol_unmapped_if_match", "MKCOL", "/dav/new", "If-Match", Value::any, 412},
        // RFC 7232 section 5: a request that would fail anyway keeps its own answer.
        {"delete_missing", "DELETE", "/dav/none", "If-Match", Value::stale, 404},
        {"move_missing", "MOVE", "/dav/none", "If-Match", Value::stale, 404},
        {"mkcol_existing", "MKCOL", "/dav/d/", "If-Match", Value::stale, 405},
        {"mkcol_without_parent", "MKCOL", "/dav/none/new", "If-Match", Value::any, 409},
        // Conditions that hold let the change happen.
        {"delete_current", "DELETE", "/dav/f.txt", "If-Match", Value::current, 204, "", "f.txt"},
        {"delete_dir_current", "DELETE", "/dav/d/", "If-Match", Value::current, 204, "", "d"},
        {"delete_unmodified", "DELETE", "/dav/f.txt", "If-Unmodified-Since", Value::future, 204, "",
         "f.txt"},
        {"delete_if_none_match_stale", "DELETE", "/dav/f.txt", "If-None-Match", Value::stale, 204,
         "", "f.txt"},
        {"move_current", "MOVE", "/dav/f.txt", "If-Match", Value::current, 201, "", "f.txt",
         "moved"},
        {"copy_current", "COPY", "/dav/f.txt", "If-Match", Value::current, 201, "", "", "moved"},
        {"mkcol_if_none_match_any", "MKCOL", "/dav/new", "If-None-Match", Value::any, 201, "", "",
         "new"},
        {"lock_unmapped_if_none_match_any", "LOCK", "/dav/new", "If-None-Match", Value::any, 201,
         kLockInfo, "", "new"},
        // PROPPATCH stores nothing, whatever the fields say.
        {"proppatch_current", "PROPPATCH", "/dav/f.txt", "If-Match", Value::current, 207,
         kPropertyUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // Drops the five characters of "/dav/", so "/dav/f.txt" becomes "f.txt" and "/dav/d/"
        // becomes "d/" below the root.
        const fs::path target = root() / std::string(c.target).substr(5);
        // The field value is worked out before the request goes out but after reset(), so
        // Value::current is the tag of the file just written.
        const RawResponse r =
            send(c.method, c.target, {{c.field, field_value(c.value, target)}}, c.body);
        EXPECT_EQ(r.status, c.status);
        // Rows that name neither entry cover the refusals and also the PROPPATCH that answers 207,
        // which must leave the files alone too.
        if (!c.gone && !c.created) {
            expect_untouched();
            continue;
        }
        // The empty string has to be skipped: joined to root() it names the root itself, which
        // still exists, and the check would fail.
        if (c.gone && *c.gone) {
            EXPECT_FALSE(fs::exists(root() / c.gone));
        }
        if (c.created) {
            EXPECT_TRUE(fs::exists(root() / c.created));
        }
    }
}

}  // namespace
}  // namespace orvi::test
