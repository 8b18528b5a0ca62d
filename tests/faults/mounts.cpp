/*
 * Moves the test process into its own mount namespace and manages tmpfs mounts there.
 * private_mounts_available makes the single attempt and records the outcome, and it should succeed
 * before a Tmpfs is built. Each Tmpfs mounts in its constructor, throwing on failure, and detaches
 * in its destructor.
 */
#include "faults/mounts.hpp"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace orvi::test {

namespace {

bool g_available = false;
// Success leaves this text unchanged, so it means something only after private_mounts_available
// returned false.
std::string g_reason = "the mount namespace was not set up";

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

bool enter_private_mount_namespace(std::string& reason) {
    if (::unshare(CLONE_NEWNS) != 0) {
        reason = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        return false;
    }
    // Without this, mounts below would propagate back to the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        reason = std::string("making / private: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool private_mounts_available() {
    // The static makes later calls return the first result, so a failure is not retried.
    static const bool once = [] {
        g_available = enter_private_mount_namespace(g_reason);
        return g_available;
    }();
    return once;
}

const std::string& private_mounts_reason() {
    return g_reason;
}

Tmpfs::Tmpfs(std::filesystem::path at, const std::string& options) : at_(std::move(at)) {
    if (::mount("orvi-faults", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        throw_errno("mount tmpfs on " + at_.string());
}

Tmpfs::~Tmpfs() {
    ::umount2(at_.c_str(), MNT_DETACH);
}

void Tmpfs::remount_read_only() {
    // A remount replaces the flags, so nosuid and nodev are repeated to keep them.
    if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                nullptr) != 0)
        throw_errno("remount read-only " + at_.string());
}

}  // namespace orvi::test
