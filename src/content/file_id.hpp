// Which file a status describes, whatever name reached it: the device and
// inode, as one value to compare, sort and keep in sets.
#pragma once

#include <sys/stat.h>

#include <utility>

namespace orvi::content {

using FileId = std::pair<dev_t, ino_t>;

inline FileId id_of(const struct stat& st) noexcept {
    return {st.st_dev, st.st_ino};
}

}  // namespace orvi::content
