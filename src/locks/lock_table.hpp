// The WebDAV locks in force, shared by every service that changes files:
// WebDAV enforces them against the tokens a request submits, the editor's
// file endpoints (which hold no tokens) refuse to change what they cover.
//
// Locks live in memory only and end with the process. Paths are resource
// paths as the services use them: "/" for the root, otherwise "/a/b".
// Thread-safe: WebDAV formats PROPFIND answers on pool threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvi::locks {

enum class Scope { exclusive, shared };
enum class Depth { zero, infinity };

struct Lock {
    std::string token;
    std::string root;  // the resource the lock was taken on
    bool root_collection = false;
    Scope scope = Scope::exclusive;
    Depth depth = Depth::infinity;
    std::string owner_xml;   // the request's owner element, as it is reported back
    std::string owner_text;  // its text, for people ("WORKGROUP\tester")
    unsigned timeout_seconds = 0;
    std::chrono::steady_clock::time_point expires;
    std::chrono::system_clock::time_point expires_wall;  // the same moment, for display
};

// True when `path` is `ancestor` or lies beneath it.
bool within(std::string_view path, std::string_view ancestor) noexcept;

class LockTable {
public:
    // The most locks held at once; a request for one more is refused.
    static constexpr std::size_t kMaxLocks = 10'000;
    // The longest lock granted (Windows asks for an hour).
    static constexpr unsigned kMaxTimeoutSeconds = 3600;
    // The longest owner element kept with a lock, so the table stays within
    // kMaxLocks times this (owners are names or addresses).
    static constexpr std::size_t kMaxOwnerSize = 4096;

    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit LockTable(Clock clock = std::chrono::steady_clock::now);

    enum class Outcome { granted, conflict, full };
    // Records `lock` (its token already made, its timeout capped here and
    // its expiry set) unless a lock in force conflicts: an exclusive one on
    // the path or covering it, or any one when `lock` is exclusive; with
    // depth infinity also one beneath the path.
    Outcome grant(Lock& lock);

    // The lock with this token when it covers `path`, with its timeout
    // restarted at `timeout_seconds` (capped); nothing when there is none.
    std::optional<Lock> refresh(std::string_view token, std::string_view path,
                                unsigned timeout_seconds);

    // Removes the lock with this token when it covers `path`.
    bool release(std::string_view token, std::string_view path);

    // The locks that apply to `path`: taken on it, or with depth infinity on
    // a collection above it.
    std::vector<Lock> covering(std::string_view path) const;
    // The locks taken on `path` itself or anywhere beneath it.
    std::vector<Lock> beneath(std::string_view path) const;
    // Whether a lock with this token is in force and covers `path`.
    bool token_covers(std::string_view token, std::string_view path) const;

    // Drops the locks taken on `path` or beneath it (the resources are gone).
    void forget_beneath(std::string_view path);

    bool empty() const;

private:
    void expire_locked() const;  // with mutex_ held

    Clock clock_;
    mutable std::mutex mutex_;
    mutable std::vector<Lock> locks_;
};

bool covers(const Lock& lock, std::string_view path) noexcept;

}  // namespace orvi::locks
