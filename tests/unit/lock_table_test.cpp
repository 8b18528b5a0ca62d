// The lock table's conflict rule, what a lock covers, and expiry on a clock
// the test moves.
#include "locks/lock_table.hpp"

#include <gtest/gtest.h>

namespace orvi::locks {
namespace {

using namespace std::chrono_literals;

// Builds a lock request. The default of 60 seconds serves the tests that do not look at time.
Lock make(std::string token, std::string root, Scope scope, Depth depth, unsigned seconds = 60) {
    Lock l;
    l.token = std::move(token);
    l.root = std::move(root);
    l.scope = scope;
    l.depth = depth;
    l.timeout_seconds = seconds;
    return l;
}

// Each case grants one lock in an empty table and then asks for a second. They conflict when one
// reaches the other's root and at least one is exclusive: a lock on /d with depth zero leaves /d/m
// free, one with depth infinity does not.
TEST(LockTable, ConflictRule) {
    constexpr auto E = Scope::exclusive;
    constexpr auto S = Scope::shared;
    constexpr auto I = Depth::infinity;
    constexpr auto Z = Depth::zero;
    struct Case {
        const char* name;
        Lock held;
        Lock asked;
        bool granted;
    };
    const std::vector<Case> cases = {
        {"shared_beside_shared", make("a", "/f", S, Z), make("b", "/f", S, Z), true},
        {"exclusive_beside_shared", make("a", "/f", S, Z), make("b", "/f", E, Z), false},
        {"shared_beside_exclusive", make("a", "/f", E, Z), make("b", "/f", S, Z), false},
        {"under_an_infinite_collection_lock", make("a", "/d", E, I), make("b", "/d/m", E, Z),
         false},
        {"under_a_depth_0_collection_lock", make("a", "/d", E, Z), make("b", "/d/m", E, Z), true},
        {"infinite_over_a_locked_member", make("a", "/d/m", S, Z), make("b", "/d", E, I), false},
        {"depth_0_over_a_locked_member", make("a", "/d/m", E, Z), make("b", "/d", E, Z), true},
        {"root_infinite_over_everything", make("a", "/x/y", E, Z), make("b", "/", S, I), false},
        {"name_that_only_starts_alike", make("a", "/d", E, I), make("b", "/dx", E, Z), true},
    };
    // Copied, not bound by const reference, because grant() writes to the lock it is given, as the
    // timeout test below shows.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        LockTable table;
        ASSERT_EQ(table.grant(c.held), LockTable::Outcome::granted);
        EXPECT_EQ(table.grant(c.asked) == LockTable::Outcome::granted, c.granted);
    }
}

TEST(LockTable, CoveringBeneathAndRelease) {
    LockTable table;
    Lock coll = make("c", "/d", Scope::shared, Depth::infinity);
    Lock member = make("m", "/d/sub/m", Scope::shared, Depth::zero);
    ASSERT_EQ(table.grant(coll), LockTable::Outcome::granted);
    ASSERT_EQ(table.grant(member), LockTable::Outcome::granted);

    // The collection lock reaches down from /d and the member lock sits on the path itself. For
    // /d/new only the first counts.
    EXPECT_EQ(table.covering("/d/sub/m").size(), 2u);
    EXPECT_EQ(table.covering("/d/new").size(), 1u);
    EXPECT_TRUE(table.covering("/e").empty());
    // Looks at where locks are rooted, the path itself included: both for /d, but only the member
    // for /d/sub, although the collection lock covers that path too.
    EXPECT_EQ(table.beneath("/d").size(), 2u);
    EXPECT_EQ(table.beneath("/d/sub").size(), 1u);
    EXPECT_TRUE(table.token_covers("c", "/d/sub/m"));
    EXPECT_FALSE(table.token_covers("m", "/d"));

    // Only with the token, and only where the lock reaches.
    EXPECT_FALSE(table.release("m", "/d"));
    EXPECT_FALSE(table.release("x", "/d/sub/m"));
    // Any path the lock reaches will do, not just its root, and the whole lock ends.
    EXPECT_TRUE(table.release("c", "/d/other"));
    // Removes the member lock without its token. With the collection lock released above, the
    // table must now be empty.
    table.forget_beneath("/d/sub");
    EXPECT_TRUE(table.empty());
}

TEST(LockTable, LocksEndWhenTheirTimeRunsOutAndRefreshRestartsIt) {
    auto now = std::chrono::steady_clock::time_point{};
    // The clock captures now by reference, so adding to now moves the table's time with no
    // waiting.
    LockTable table([&] { return now; });
    Lock asked = make("t", "/f", Scope::exclusive, Depth::zero, 7200);
    ASSERT_EQ(table.grant(asked), LockTable::Outcome::granted);
    // The 7200 seconds asked for are cut to the maximum, and the caller's lock is updated to say
    // what was granted.
    EXPECT_EQ(asked.timeout_seconds, LockTable::kMaxTimeoutSeconds);

    now += 3599s;
    // Refreshed shortly before the end. The new 100 seconds run from this moment and replace what
    // was left.
    ASSERT_TRUE(table.refresh("t", "/f", 100));
    now += 99s;
    EXPECT_FALSE(table.covering("/f").empty());
    // At 99 seconds the lock still covers the path, at exactly 100 it has ended.
    now += 1s;
    EXPECT_TRUE(table.covering("/f").empty());
    // A lock that has run out cannot be brought back by a refresh.
    EXPECT_FALSE(table.refresh("t", "/f", 100));
    // The name is free again.
    Lock again = make("u", "/f", Scope::exclusive, Depth::zero);
    EXPECT_EQ(table.grant(again), LockTable::Outcome::granted);
}

}  // namespace
}  // namespace orvi::locks
