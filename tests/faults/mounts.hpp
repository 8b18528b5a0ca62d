// File systems the fault tests mount for the server: a tiny tmpfs to fill,
// a read-only home. The test program moves into a mount namespace of its own
// first, so nothing it mounts is seen outside or outlives it.
#pragma once

#include <filesystem>
#include <string>

namespace orvi::test {

// Moves the process into a mount namespace of its own on the first call,
// which main makes before any thread starts; false when it may not have one
// (private_mounts_reason says why).
bool private_mounts_available();
const std::string& private_mounts_reason();

// A tmpfs over `at` (which must exist), unmounted when the object goes.
class Tmpfs {
public:
    Tmpfs(std::filesystem::path at, const std::string& options);
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    ~Tmpfs();

    void remount_read_only();
    const std::filesystem::path& path() const { return at_; }

private:
    std::filesystem::path at_;
};

// A small ext4 file system in an image file, mounted over `at` through a
// loop device (released when unmounted). Construction throws when it cannot
// be made; loop_devices_reason() says beforehand whether it can.
class LoopExt4 {
public:
    LoopExt4(std::filesystem::path image, std::filesystem::path at, unsigned mebibytes);
    LoopExt4(const LoopExt4&) = delete;
    LoopExt4& operator=(const LoopExt4&) = delete;
    ~LoopExt4();

    const std::filesystem::path& path() const { return at_; }

private:
    std::filesystem::path at_;
};

// Empty when loop devices can be used here, else why not.
std::string loop_devices_reason();

// Runs a shell command; its exit status (-1 when it could not run).
int shell(const std::string& command);
// `text` quoted for the shell.
std::string quoted(const std::string& text);

}  // namespace orvi::test
