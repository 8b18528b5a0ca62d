/*
 * Moves the test process into its own mount namespace and mounts file systems whose lifetime
 * follows C++ objects. Tmpfs calls mount directly, while LoopImage runs shell commands built with
 * quoted. Their constructors throw when a mount fails. private_mounts_available must succeed
 * before either is used, or the mounts land in the namespace the process started in.
 */
#include "faults/mounts.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace orvi::test {

namespace {

bool g_available = false;
// Means something only after private_mounts_available returned false: success leaves this first
// text in place.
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
    // The static runs the attempt once, so a failure is remembered, not retried.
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

// MNT_DETACH takes the mount out of the tree even while files on it are still open.
Tmpfs::~Tmpfs() {
    ::umount2(at_.c_str(), MNT_DETACH);
}

void Tmpfs::remount_read_only() {
    // A remount sets the flags anew, so nosuid and nodev are repeated to keep them.
    if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                nullptr) != 0)
        throw_errno("remount read-only " + at_.string());
}

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // A shell killed by a signal also gives -1; a command it cannot find gives 127.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string loop_devices_reason(const std::string& type) {
    if (!private_mounts_available()) return private_mounts_reason();
    if (!std::filesystem::exists("/dev/loop-control")) return "no /dev/loop-control";
    if (shell("command -v mkfs." + type + " e2fsck losetup >/dev/null") != 0)
        return "mkfs." + type + ", e2fsck or losetup missing";
    if (shell("losetup -f >/dev/null 2>&1") != 0) return "no free loop device";
    return {};
}

LoopImage::LoopImage(std::filesystem::path image, std::filesystem::path at, unsigned mebibytes,
                     const std::string& type)
    : at_(std::move(at)) {
    const std::string img = quoted(image.string());
    // mkfs.xfs spells force as -f; every other type gets -F.
    const std::string force = type == "xfs" ? " -f " : " -F ";
    if (shell("truncate -s " + std::to_string(mebibytes) + "M " + img) != 0 ||
        shell("mkfs." + type + " -q" + force + img + " >/dev/null 2>&1") != 0)
        throw std::runtime_error("making an " + type + " image at " + image.string());
    if (shell("mount -o loop " + img + " " + quoted(at_.string())) != 0)
        throw std::runtime_error("mounting " + image.string() + " through a loop device");
}

// A plain unmount is refused while files there are open, so a server using it must stop first.
LoopImage::~LoopImage() {
    ::umount2(at_.c_str(), 0);
}

}  // namespace orvi::test
