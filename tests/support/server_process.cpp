/*
 * Starts a child with fork and execve, collects its two output streams through non-blocking pipes
 * and records how it ended. The constructor builds the arguments, environment and pipes and then
 * forks; the waiting methods alternate drain, which appends pipe contents to out_ and err_, with
 * reap, which fills status_. An empty status_ means the child has not been reaped, and a
 * descriptor of -1 means that stream is finished.
 */
#include "support/server_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace orvi::test {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The pointers borrow from strings, which must stay alive and unchanged until execve; the closing
// null marks the end of the array.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Reads what is available without blocking; closes and forgets fd at EOF.
void read_available(int& fd, std::string& into) {
    char chunk[65536];
    while (fd >= 0) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            into.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(fd);
            // Ends the loop and keeps the descriptor from being closed twice. EINTR takes neither
            // this branch nor the return below, so the read is tried again.
            fd = -1;
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

}  // namespace

std::filesystem::path ServerProcess::binary_path() {
    const char* path = std::getenv("ORVI_BINARY");
    if (path == nullptr || *path == '\0')
        throw std::runtime_error("ORVI_BINARY must name the server binary");
    return path;
}

ServerProcess::ServerProcess(Options options) {
    if (options.fresh_cwd) {
        fresh_dir_.emplace("orvi-cwd");
        cwd_ = fresh_dir_->path();
    } else if (options.cwd) {
        cwd_ = *options.cwd;
    }

    // Everything the child needs is prepared before fork: after it, the child
    // only calls async-signal-safe functions.
    // Absolute, because the child changes directory before exec.
    std::string program = std::filesystem::absolute(binary_path()).string();
    // The launcher's words come first, so argv[0] is the program execve starts: the launcher, or
    // the server binary when there is none.
    std::vector<std::string> argv_strings = options.launcher;
    argv_strings.push_back(program);
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv = c_strings(argv_strings);
    std::vector<char*> envp = c_strings(options.env);
    std::string dir = cwd_.string();

    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec drops the child's spare pipe ends at execve; the dup2 copies do not inherit
    // the flag and stay open.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) throw_errno("pipe2");
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) throw_errno("pipe2");

    pid_ = ::fork();
    if (pid_ < 0) throw_errno("fork");
    if (pid_ == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        int null_fd = ::open("/dev/null", O_RDONLY);
        if (null_fd >= 0) ::dup2(null_fd, STDIN_FILENO);
        // 126 marks a failed chdir and 127 a failed execve, both seen by the parent as ordinary
        // exit statuses. _exit skips the exit handlers and buffered output copied from the parent.
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // With the parent's write ends closed, end of file arrives once the child side has closed its
    // own.
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
    ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
}

ServerProcess::~ServerProcess() {
    if (running()) kill();
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

std::filesystem::path ServerProcess::cwd() const {
    return cwd_.empty() ? std::filesystem::current_path() : cwd_;
}

void ServerProcess::drain(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (out_fd_ < 0 && err_fd_ < 0) {
        std::this_thread::sleep_for(wait);
        return;
    }
    if (::poll(fds, 2, static_cast<int>(wait.count())) < 0 && errno != EINTR) throw_errno("poll");
    read_available(out_fd_, out_);
    read_available(err_fd_, err_);
}

void ServerProcess::reap(bool block) {
    // After reaping, the system may reuse the pid, so it is not waited on again.
    if (!running()) return;
    int raw = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got != pid_) return;
    // A child ended by SIGKILL, signal 9, is recorded as 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::optional<std::string> ServerProcess::wait_for_stdout_line(std::string_view prefix,
                                                               std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    std::size_t scanned = 0;  // start of the first line not yet looked at
    for (;;) {
        // Only complete lines are examined; an unfinished one stays at scanned until a later drain
        // brings its newline.
        for (auto end = out_.find('\n', scanned); end != std::string::npos;
             end = out_.find('\n', scanned)) {
            std::string_view line(out_.data() + scanned, end - scanned);
            scanned = end + 1;
            if (line.substr(0, prefix.size()) == prefix) return std::string(line);
        }
        reap(false);
        // Exit alone is not the end, since the pipe may still hold lines.
        if (!running() && out_fd_ < 0) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        drain(std::chrono::milliseconds(20));
    }
}

int ServerProcess::wait_exit(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (running()) {
        if (Clock::now() >= deadline) throw std::runtime_error("server did not exit in time");
        drain(std::chrono::milliseconds(20));
        reap(false);
    }
    // The child is gone, so the pipes reach EOF once their contents are read.
    while ((out_fd_ >= 0 || err_fd_ >= 0) && Clock::now() < deadline)
        drain(std::chrono::milliseconds(20));
    // A process that inherited the pipes can keep them open, so the loop above also stops at the
    // deadline; the status is known by then.
    return *status_;
}

void ServerProcess::kill() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    reap(true);
}

const std::string& ServerProcess::stdout_text() {
    drain(std::chrono::milliseconds(0));
    return out_;
}

const std::string& ServerProcess::stderr_text() {
    drain(std::chrono::milliseconds(0));
    return err_;
}

}  // namespace orvi::test
