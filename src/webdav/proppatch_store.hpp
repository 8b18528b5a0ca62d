// PROPPATCH with dead properties stored (--dav-props): the instructions in
// their order, applied all or nothing, and the Windows file times that set
// the file's own times.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/root_fs.hpp"
#include "webdav/dead_props.hpp"
#include "webdav/xml.hpp"

namespace orvi::webdav {

struct PropInstruction {
    bool set = true;  // false: remove
    XmlElement prop;
};

struct PropStatus {
    std::string ns, local;
    int status = 200;
};

// Applies every instruction to the resource at `rel` or none: a protected
// live property (403) or a time that does not parse (409) fails the rest
// with 424; a file system without room or without extended attributes
// gives 507 for all. Win32LastModifiedTime and Win32LastAccessTime set the
// file's times; Win32CreationTime and Win32FileAttributes are kept as
// properties. Blocks.
std::vector<PropStatus> apply_proppatch(const content::RootFs& fs, std::string_view rel,
                                        const std::vector<PropInstruction>& instructions);

}  // namespace orvi::webdav
