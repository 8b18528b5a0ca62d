// One directory entry as the file endpoints answer it (the listing, the
// results of a find, the info of one name).
#pragma once

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvi::fileapi {

// {"name", "path", "is_dir", "size"}: size in bytes for a file, null for a
// folder. `st` is the entry's status with links followed.
nlohmann::ordered_json entry_json(std::string_view name, std::string path, const struct stat& st);

}  // namespace orvi::fileapi
