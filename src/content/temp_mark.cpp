#include "content/temp_mark.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "content/fd.hpp"

namespace orvi::content {

namespace {

constexpr std::string_view kInfix = ".upload-";
constexpr std::size_t kSuffixLength = 6;
// "<pid>:<start time>" fits easily.
constexpr std::size_t kMarkCapacity = 64;

bool alnum(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The start time of a process in clock ticks since boot (field 22 of
// /proc/PID/stat), or "" when it is not running (or /proc is missing).
std::string start_time_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {};
    // The command name (field 2) may hold spaces and parentheses: count
    // from the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && (fields >> field); ++i) {
        if (i == 22) return field;
    }
    return {};
}

const std::string& own_mark() {
    static const std::string mark = std::to_string(::getpid()) + ":" + start_time_of(::getpid());
    return mark;
}

}  // namespace

bool looks_temporary(std::string_view name) noexcept {
    if (name.size() < 1 + kInfix.size() + kSuffixLength || name.front() != '.') return false;
    const std::string_view suffix = name.substr(name.size() - kSuffixLength);
    for (char c : suffix)
        if (!alnum(c)) return false;
    return name.substr(name.size() - kSuffixLength - kInfix.size(), kInfix.size()) == kInfix;
}

void mark_temporary(int fd) noexcept {
    const std::string& mark = own_mark();
    (void)::fsetxattr(fd, kTempAttribute, mark.data(), mark.size(), 0);
}

void unmark_temporary(int fd) noexcept {
    (void)::fremovexattr(fd, kTempAttribute);
}

TempOwner temporary_owner(int dir, const char* name) noexcept {
    if (!looks_temporary(name)) return TempOwner::none;
    // O_NONBLOCK: a FIFO of that name must not hold the open; it is no
    // temporary anyway.
    const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return TempOwner::none;
    const Fd file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TempOwner::none;
    char value[kMarkCapacity];
    const ssize_t n = ::fgetxattr(fd, kTempAttribute, value, sizeof value);
    if (n <= 0) return TempOwner::none;
    const std::string mark(value, std::size_t(n));
    if (mark == own_mark()) return TempOwner::this_process;
    const auto colon = mark.find(':');
    if (colon == std::string::npos) return TempOwner::gone;
    const pid_t pid = pid_t(std::atol(mark.substr(0, colon).c_str()));
    if (pid <= 0) return TempOwner::gone;
    const std::string started = start_time_of(pid);
    return !started.empty() && started == mark.substr(colon + 1) ? TempOwner::running
                                                                 : TempOwner::gone;
}

}  // namespace orvi::content
