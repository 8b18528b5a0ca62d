// Counts this process's open descriptors by what they lead to, so a test can
// see an in-process server take and let go of connections and files.
#pragma once

#include <string_view>

namespace orvi::test {

// Descriptors whose /proc/self/fd target starts with `prefix`: files beneath
// a directory (an unnamed upload file among them), or "socket:".
int open_descriptors(std::string_view prefix);

// Polls for up to five seconds until the count reaches `want`; the last count.
int await_descriptors(std::string_view prefix, int want);

}  // namespace orvi::test
