// One change beneath the content root, as the change feed reports it.
#pragma once

#include <string>

namespace orvi::changes {

enum class Kind {
    created,  // a new name (a file, or a folder now watched too)
    changed,  // a file written, or a file renamed onto the name
    deleted,  // the name is gone (removed, or moved out of the root)
    moved,    // renamed within the root: `from` is the old name
    resync,   // changes were lost (a full queue, no watch left): look again
};

struct Change {
    Kind kind = Kind::changed;
    std::string path;  // content path ("" for resync)
    std::string from;  // moved only
    bool is_dir = false;
};

const char* kind_name(Kind kind) noexcept;

}  // namespace orvi::changes
