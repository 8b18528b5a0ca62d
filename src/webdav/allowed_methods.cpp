#include "webdav/allowed_methods.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace orvi::webdav {

namespace {

constexpr std::string_view kFile =
    "OPTIONS,GET,HEAD,PUT,PATCH,DELETE,PROPFIND,PROPPATCH,COPY,MOVE,LOCK,UNLOCK";
constexpr std::string_view kCollection = "OPTIONS,DELETE,PROPFIND,PROPPATCH,COPY,MOVE,LOCK,UNLOCK";
// The content root stays where it is.
constexpr std::string_view kRoot = "OPTIONS,PROPFIND,PROPPATCH,COPY,LOCK,UNLOCK";
// Neither read nor written by content: only named, moved and removed.
constexpr std::string_view kOther = "OPTIONS,DELETE,PROPFIND,PROPPATCH,MOVE,LOCK,UNLOCK";
constexpr std::string_view kUnmapped = "OPTIONS,PUT,MKCOL,LOCK,UNLOCK";
// A URL written as a collection is never created as a file.
constexpr std::string_view kUnmappedCollection = "OPTIONS,MKCOL,UNLOCK";
// When the resource cannot be looked at: every method the service knows.
constexpr std::string_view kServed =
    "OPTIONS,GET,HEAD,PUT,PATCH,DELETE,PROPFIND,PROPPATCH,MKCOL,COPY,MOVE,LOCK,UNLOCK";

}  // namespace

std::string_view allowed_methods(const content::RootFs& fs, const ResourcePath& path) {
    struct stat st;
    switch (fs.stat(path.path, st)) {
        case 0:
            break;
        case ENOENT:
            return path.collection ? kUnmappedCollection : kUnmapped;
        default:
            return kServed;
    }
    if (path.is_root()) return kRoot;
    if (S_ISDIR(st.st_mode)) return kCollection;
    if (S_ISREG(st.st_mode)) return kFile;
    return kOther;
}

}  // namespace orvi::webdav
