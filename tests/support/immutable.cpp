/*
 * Pins a folder's entries by mode bits or, for root, by an inode flag set through ioctl; the
 * destructor picks the way back by the effective user again, so that must not change in between.
 */
#include "support/immutable.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace orvi::test {

namespace fs = std::filesystem;

bool set_immutable(const fs::path& p, bool on) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The other flags read above are written back as they were.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

HeldFolder::HeldFolder(fs::path dir) : dir_(std::move(dir)) {
    if (::geteuid() != 0) {
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        held_ = true;
    } else {
        held_ = set_immutable(dir_, true);
    }
}

HeldFolder::~HeldFolder() {
    if (!held_) return;
    if (::geteuid() != 0)
        fs::permissions(dir_, fs::perms::owner_all);
    else
        set_immutable(dir_, false);
}

}  // namespace orvi::test
