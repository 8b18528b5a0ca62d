/*
 * Pushes runs of changes into a ChangeQueue with a small limit and compares what take() hands back
 * with the expected entries, written as kind and path in one string. The comparison covers order
 * as well as content. One test keeps within the limit and merges changes by path, the other goes
 * past it or pushes a resync and expects a single entry in place of the rest.
 */
#include "changes/change_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvi::changes {
namespace {

Change change(Kind kind, std::string path) {
    Change c;
    c.kind = kind;
    c.path = std::move(path);
    return c;
}

std::vector<std::string> described(const std::vector<Change>& changes) {
    std::vector<std::string> out;
    for (const Change& c : changes) out.push_back(std::string(kind_name(c.kind)) + " " + c.path);
    return out;
}

TEST(ChangeQueue, OneEntryPerPathInFirstOrderWithTheLatestKind) {
    ChangeQueue q(8);
    q.push(change(Kind::created, "a.md"));
    q.push(change(Kind::changed, "b.md"));
    q.push(change(Kind::changed, "a.md"));
    q.push(change(Kind::deleted, "b.md"));
    EXPECT_EQ(described(q.take()), (std::vector<std::string>{"changed a.md", "deleted b.md"}));
    EXPECT_TRUE(q.empty());
    EXPECT_TRUE(q.take().empty());
}

TEST(ChangeQueue, OverflowAndResyncLeaveOneResyncUntilTaken) {
    struct Case {
        const char* name;
        std::vector<Change> pushed;
    };
    const Case cases[] = {
        {"a path beyond the limit",
         {change(Kind::changed, "a"), change(Kind::changed, "b"), change(Kind::changed, "c")}},
        {"a resync",
         {change(Kind::changed, "a"), change(Kind::resync, ""), change(Kind::changed, "b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChangeQueue q(2);
        for (const Change& change : c.pushed) q.push(change);
        // The trailing space comes from described() joining the kind to an empty path. In the
        // second case the later change to b is swallowed too.
        EXPECT_EQ(described(q.take()), (std::vector<std::string>{"resync "}));
        // Afterwards the queue takes changes again.
        q.push(change(Kind::changed, "d"));
        EXPECT_EQ(described(q.take()), (std::vector<std::string>{"changed d"}));
    }
    // A path already queued still fits when the queue is full.
    ChangeQueue q(2);
    q.push(change(Kind::changed, "a"));
    q.push(change(Kind::changed, "b"));
    // The limit counts distinct paths, so this third push replaces the kind of a in its first
    // place.
    q.push(change(Kind::deleted, "a"));
    EXPECT_EQ(described(q.take()), (std::vector<std::string>{"deleted a", "changed b"}));
}

}  // namespace
}  // namespace orvi::changes
