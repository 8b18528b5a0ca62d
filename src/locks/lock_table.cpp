/*
 * Keeps the granted locks in one vector, guarded by one mutex that each public method takes for
 * its whole run. No timer removes old locks: the methods that read or grant first sweep out the
 * expired ones under the same mutex, so their answers rest on live locks alone. Two path tests,
 * within and covers, decide which locks matter to a path. Queries return copies, which stay valid
 * after the mutex is released.
 */
#include "locks/lock_table.hpp"

#include <algorithm>

namespace orvi::locks {

bool within(std::string_view path, std::string_view ancestor) noexcept {
    if (ancestor == "/" || path == ancestor) return true;
    // The slash test stops at name boundaries: "/a/b" holds "/a/b/c" but not "/a/bc". The size
    // test must come first to keep the index in range.
    return path.size() > ancestor.size() && path.starts_with(ancestor) &&
           path[ancestor.size()] == '/';
}

bool covers(const Lock& lock, std::string_view path) noexcept {
    return path == lock.root || (lock.depth == Depth::infinity && within(path, lock.root));
}

LockTable::LockTable(Clock clock) : clock_(std::move(clock)) {}

void LockTable::expire_locked() const {
    const auto now = clock_();
    // A lock ends at its expiry instant, so one granted with timeout 0 is gone at the next sweep.
    std::erase_if(locks_, [&](const Lock& l) { return l.expires <= now; });
}

namespace {

void set_expiry(Lock& lock, unsigned seconds, std::chrono::steady_clock::time_point now) {
    lock.timeout_seconds = std::min(seconds, LockTable::kMaxTimeoutSeconds);
    // Expiry is judged on the steady clock, so changes to the system time cannot lengthen or
    // shorten a lock.
    lock.expires = now + std::chrono::seconds(lock.timeout_seconds);
    lock.expires_wall =
        std::chrono::system_clock::now() + std::chrono::seconds(lock.timeout_seconds);
}

}  // namespace

LockTable::Outcome LockTable::grant(Lock& lock) {
    std::lock_guard guard(mutex_);
    expire_locked();
    for (const Lock& held : locks_) {
        // Overlap is tested both ways: a new infinite lock on "/a" meets one held on "/a/b",
        // though the held one does not cover "/a".
        const bool overlaps = covers(held, lock.root) ||
                              (lock.depth == Depth::infinity && within(held.root, lock.root));
        if (overlaps && (held.scope == Scope::exclusive || lock.scope == Scope::exclusive))
            return Outcome::conflict;
    }
    if (locks_.size() >= kMaxLocks) return Outcome::full;
    // Set before the copy is stored, so the caller sees the capped timeout too.
    set_expiry(lock, lock.timeout_seconds, clock_());
    locks_.push_back(lock);
    return Outcome::granted;
}

std::optional<Lock> LockTable::refresh(std::string_view token, std::string_view path,
                                       unsigned timeout_seconds) {
    std::lock_guard guard(mutex_);
    expire_locked();
    for (Lock& held : locks_) {
        if (held.token != token || !covers(held, path)) continue;
        set_expiry(held, timeout_seconds, clock_());
        return held;
    }
    return std::nullopt;
}

bool LockTable::release(std::string_view token, std::string_view path) {
    std::lock_guard guard(mutex_);
    expire_locked();
    return std::erase_if(locks_,
                         [&](const Lock& l) { return l.token == token && covers(l, path); }) > 0;
}

std::vector<Lock> LockTable::covering(std::string_view path) const {
    std::lock_guard guard(mutex_);
    expire_locked();
    std::vector<Lock> out;
    for (const Lock& held : locks_)
        if (covers(held, path)) out.push_back(held);
    return out;
}

std::vector<Lock> LockTable::beneath(std::string_view path) const {
    std::lock_guard guard(mutex_);
    expire_locked();
    std::vector<Lock> out;
    for (const Lock& held : locks_)
        if (within(held.root, path)) out.push_back(held);
    return out;
}

bool LockTable::token_covers(std::string_view token, std::string_view path) const {
    std::lock_guard guard(mutex_);
    expire_locked();
    return std::any_of(locks_.begin(), locks_.end(),
                       [&](const Lock& l) { return l.token == token && covers(l, path); });
}

void LockTable::forget_beneath(std::string_view path) {
    std::lock_guard guard(mutex_);
    std::erase_if(locks_, [&](const Lock& l) { return within(l.root, path); });
}

bool LockTable::empty() const {
    std::lock_guard guard(mutex_);
    expire_locked();
    return locks_.empty();
}

}  // namespace orvi::locks
