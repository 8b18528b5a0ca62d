// Taking a file's pages out of the page cache, so that a test can see what a
// read does when it has to go to the disk.
#pragma once

#include <filesystem>

namespace orvi::test {

// Writes the file out and drops its pages. The kernel takes the request as
// a hint and may keep a page a moment longer (one still held by the journal
// or a per-CPU batch), so this asks again until none is resident; false when
// some page stayed all the same.
[[nodiscard]] bool evict_pages(const std::filesystem::path& p);

}  // namespace orvi::test
