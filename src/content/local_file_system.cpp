#include "content/local_file_system.hpp"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

namespace orvi::content {

namespace {

// Known to be local; anything not listed goes to the pool.
constexpr std::array<long, 8> kLocalTypes = {
    EXT4_SUPER_MAGIC,  // ext2, ext3 and ext4 share it
    XFS_SUPER_MAGIC,  BTRFS_SUPER_MAGIC, F2FS_SUPER_MAGIC,
    TMPFS_MAGIC,      RAMFS_MAGIC,       OVERLAYFS_SUPER_MAGIC,
    0x2fc12fc1,  // zfs
};

}  // namespace

bool is_local_file_system_type(long type) noexcept {
    return std::find(kLocalTypes.begin(), kLocalTypes.end(), type) != kLocalTypes.end();
}

bool answers_from_memory(int fd) noexcept {
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && is_local_file_system_type(static_cast<long>(fs.f_type));
}

}  // namespace orvi::content
