/*
 * Builds the JSON object for one directory entry from its name, path and status.
 */
#include "fileapi/entry_json.hpp"

#include <cstdint>

namespace orvi::fileapi {

nlohmann::ordered_json entry_json(std::string_view name, std::string path, const struct stat& st) {
    const bool is_dir = S_ISDIR(st.st_mode);
    // ordered_json keeps the keys in the order they are set here.
    nlohmann::ordered_json item;
    item["name"] = name;
    item["path"] = std::move(path);
    item["is_dir"] = is_dir;
    if (is_dir)
        item["size"] = nullptr;
    else
        item["size"] = std::uint64_t(st.st_size);
    return item;
}

}  // namespace orvi::fileapi
