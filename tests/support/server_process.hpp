// The server binary as a child process, for end-to-end tests.
//
// Standard output and standard error are captured through pipes and drained
// whenever the helper waits, so a chatty child never blocks on a full pipe.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvi::test {

class ServerProcess {
public:
    struct Options {
        std::vector<std::string> args;  // without the program name
        // The child's whole environment, as NAME=value entries; nothing is inherited.
        std::vector<std::string> env;
        // Working directory of the child; with neither set it inherits ours.
        std::optional<std::filesystem::path> cwd;
        bool fresh_cwd = false;  // run in a new temporary directory (see cwd())
        // A command that runs the binary (e.g. prlimit with its options); its
        // first word is an absolute path. Empty: the binary is run itself.
        std::vector<std::string> launcher;
    };

    // The binary named by the environment variable ORVI_BINARY.
    static std::filesystem::path binary_path();

    explicit ServerProcess(Options options);
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ~ServerProcess();  // kills and reaps the child if it still runs

    pid_t pid() const { return pid_; }
    // The child's working directory (the fresh one when asked for).
    std::filesystem::path cwd() const;

    // The first complete stdout line starting with `prefix`; nothing when the
    // child exits or the time runs out before such a line appears.
    std::optional<std::string> wait_for_stdout_line(
        std::string_view prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Exit status (or 128 + signal number); throws std::runtime_error on timeout.
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    void kill();  // SIGKILL, then reap
    bool running() const { return !status_.has_value(); }

    // Everything captured so far.
    const std::string& stdout_text();
    const std::string& stderr_text();

private:
    // Reads whatever the pipes hold, waiting at most `wait` for the first byte.
    void drain(std::chrono::milliseconds wait);
    void reap(bool block);

    std::optional<TempDir> fresh_dir_;
    std::filesystem::path cwd_;
    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
    std::optional<int> status_;
};

}  // namespace orvi::test
