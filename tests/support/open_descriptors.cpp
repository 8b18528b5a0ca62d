/*
 * Counts descriptors by resolving the links in /proc/self/fd, once or repeatedly until a wanted
 * count appears.
 */
#include "support/open_descriptors.hpp"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace orvi::test {

namespace fs = std::filesystem;

int open_descriptors(std::string_view prefix) {
    int n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        // A descriptor may be closed between listing and reading; the error code lets it be
        // skipped.
        auto target = fs::read_symlink(e.path(), ec);
        if (!ec && target.string().starts_with(prefix)) ++n;
    }
    return n;
}

int await_descriptors(std::string_view prefix, int want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int n;
    // Counts before looking at the clock, so `n` is set at least once.
    while ((n = open_descriptors(prefix)) != want && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return n;
}

}  // namespace orvi::test
