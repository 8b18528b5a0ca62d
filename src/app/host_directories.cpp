#include "app/host_directories.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace orvi::app {

int make_directories(const std::string& path, std::string& failed) {
    // Every prefix that ends before a "/" (a doubled "/" adds none), then the
    // whole path.
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && (path[i] != '/' || path[i - 1] == '/')) continue;
        const std::string prefix = path.substr(0, i);
        if (::mkdir(prefix.c_str(), 0777) == 0 || errno == EEXIST) continue;
        failed = prefix;
        return errno;
    }
    return 0;
}

}  // namespace orvi::app
