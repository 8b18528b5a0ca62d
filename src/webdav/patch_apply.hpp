// The blocking half of PATCH: finding where a partial update goes, and
// applying a complete, staged body to the file in place. Every call blocks:
// run them on the blocking pool.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "content/root_fs.hpp"
#include "webdav/conditional.hpp"
#include "webdav/range.hpp"

namespace orvi::webdav {

// The file a PATCH names, as it is now.
struct PatchTarget {
    int error = 0;
    int status = 0;  // 405 not a file, 412 a precondition failed, 416 the range does not fit
    content::Fd fd;  // open for writing
    struct stat st {};
    std::uint64_t offset = 0;  // where the body goes
};

// Opens `rel` and evaluates the preconditions on the open descriptor, then
// places the range for a body of `length` bytes (when known).
PatchTarget open_patch_target(const content::RootFs& fs, std::string_view rel,
                              const UpdateRange& range, std::optional<std::uint64_t> length,
                              const Conditionals& cond);

// A complete body: the bytes in `memory`, or the first `size` bytes of `fd`
// (readable) when that is not -1.
struct StagedBody {
    std::span<const char> memory;
    int fd = -1;
    std::uint64_t size = 0;
};

struct AppliedPatch {
    int error = 0;
    int status = 0;     // as PatchTarget's
    struct stat st {};  // of the patched file
};

// Opens and checks the target again, so a file changed or replaced since the
// body began is judged as it is now, then writes the body at its place. A
// failure leaves the size and modification time as they were; see the
// definition for what an I/O error can still leave behind.
AppliedPatch apply_patch(const content::RootFs& fs, std::string_view rel, const UpdateRange& range,
                         const Conditionals& cond, const StagedBody& body);

}  // namespace orvi::webdav
