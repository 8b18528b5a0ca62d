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

// A small file system ("ext4" or "xfs") in an image file, mounted over `at`
// through a loop device (released when unmounted). Construction throws when
// it cannot be made; loop_devices_reason() says beforehand whether it can.
class LoopImage {
public:
    LoopImage(std::filesystem::path image, std::filesystem::path at, unsigned mebibytes,
              const std::string& type = "ext4");
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;
    ~LoopImage();

    const std::filesystem::path& path() const { return at_; }

private:
    std::filesystem::path at_;
};

// Empty when loop images of that type can be made here, else why not.
std::string loop_devices_reason(const std::string& type = "ext4");

// Runs a shell command; its exit status (-1 when it could not run).
int shell(const std::string& command);
// `text` quoted for the shell.
std::string quoted(const std::string& text);

}  // namespace orvi::test
