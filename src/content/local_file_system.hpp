// Whether a file system is one the kernel answers from memory once its
// caches hold a name: a disk or memory file system (ext2/3/4, xfs, btrfs,
// f2fs, tmpfs, ramfs, overlayfs). FUSE, NFS, SMB, 9p, ceph and every other
// kind may ask a server even for a status, and so may wait for as long as
// that server hangs. Learnt from statfs's f_type; blocks on the latter
// kinds, so ask once, before serving.
#pragma once

namespace orvi::content {

bool answers_from_memory(int fd) noexcept;

// The same decision for a statfs f_type value.
bool is_local_file_system_type(long type) noexcept;

}  // namespace orvi::content
