// Whether reading a file would make the kernel write its access time. That
// write can wait on the file system's journal, so a read that would cause it
// is left to the blocking pool.
#pragma once

#include <sys/stat.h>

#include <ctime>

namespace orvi::content {

// From the mount options of the file's device, as learn_atime_rule found
// them, and the kernel's "relatime" rule. A device not seen yet counts as
// "it would". Never blocks.
bool read_would_write_atime(const struct stat& st, std::time_t now);

// Whether learn_atime_rule has seen the device. Never blocks.
bool atime_rule_known(dev_t dev);

// Looks up the mount options of fd's device (fstatvfs, which may block)
// unless they are known already.
void learn_atime_rule(int fd, const struct stat& st);

}  // namespace orvi::content
