// What the fault tests observe from outside: a process's open descriptors
// and CPU time, a directory's names and a file's bytes, and polling with a
// deadline instead of fixed sleeps.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/tcp_queues.hpp"

namespace orvi::test {

// Built with AddressSanitizer, whose runtime opens descriptors of its own
// and keeps freed memory in quarantine, so memory budgets do not apply.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif

// Entries of /proc/PID/fd.
std::size_t open_descriptors(pid_t pid);
// Whether the process still has its end of the TCP connection between its
// `server_port` and a client's `client_port` open (found in /proc/net/tcp).
bool holds_connection(pid_t pid, std::uint16_t server_port, std::uint16_t client_port);
// What each descriptor refers to, one per line, for failure messages.
std::string describe_descriptors(pid_t pid);
// The count once it has stayed the same for 100 ms (connections the client
// closed a moment ago take the server a moment to close too).
std::size_t settled_descriptors(pid_t pid);
// Bytes the process holds in memory (VmRSS of /proc/PID/status), and the
// most it has held since it started (VmHWM).
std::size_t resident_bytes(pid_t pid);
std::size_t peak_resident_bytes(pid_t pid);
// User plus system time from /proc/PID/stat.
std::chrono::duration<double> cpu_time(pid_t pid);

// Names in a directory, hidden ones included.
std::set<std::string> names_in(const std::filesystem::path& dir);
std::string file_bytes(const std::filesystem::path& file);
void write_bytes(const std::filesystem::path& file, const std::string& bytes);

// Polls `done` every 20 ms until it holds or `timeout` passes; its last answer.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace orvi::test
