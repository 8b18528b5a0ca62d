// The least time any server that syncs each new file before answering must
// spend on this disk: the file-system calls of run_durability.sh's small
// PUTs and nothing else (no sockets, no HTTP, no reads back). Built and run
// by run_durability.sh.
//
//   sync_floor DIR CLIENTS FILES SIZE
//
// Each of CLIENTS threads makes FILES files of SIZE bytes in DIR, one after
// another, as the server does: an unnamed file, written, its data synced
// (fdatasync), linked under its name, then the directory synced (fsync).
// The threads run at once, so the file system may batch their syncs as it
// would the server's.
//
// Prints one line: seconds=S p50_ms=.. p99_ms=.. (per file). Exit status 0
// when every call succeeded, 1 otherwise, 2 on bad arguments.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> g_failed{false};

void fail(const char* what) {
    if (!g_failed.exchange(true))
        std::fprintf(stderr, "sync_floor: %s: %s\n", what, std::strerror(errno));
}

// One file, as the server writes a new one; false on a failed call.
bool make_file(int dir, const std::string& name, const std::string& bytes) {
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return fail("open"), false;
    bool ok = ::pwrite(fd, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size());
    if (!ok) fail("write");
    if (ok && ::fdatasync(fd) != 0) ok = false, fail("fdatasync");
    const std::string from = "/proc/self/fd/" + std::to_string(fd);
    if (ok && ::linkat(AT_FDCWD, from.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        ok = false, fail("link");
    ::close(fd);
    if (!ok) return false;
    const int d = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return fail("open the directory"), false;
    ok = ::fsync(d) == 0;
    if (!ok) fail("fsync");
    ::close(d);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: sync_floor DIR CLIENTS FILES SIZE\n");
        return 2;
    }
    const int clients = std::atoi(argv[2]);
    const int files = std::atoi(argv[3]);
    const long size = std::atol(argv[4]);
    if (clients <= 0 || files <= 0 || size < 0) {
        std::fprintf(stderr, "sync_floor: CLIENTS and FILES must be positive, SIZE not negative\n");
        return 2;
    }
    const int dir = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const std::string bytes(std::size_t(size), 'x');
    std::vector<double> ms;
    std::mutex ms_mutex;
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            std::vector<double> mine;
            for (int i = 0; i < files && !g_failed; ++i) {
                const auto t0 = Clock::now();
                if (!make_file(dir, "c" + std::to_string(c) + "-" + std::to_string(i) + ".bin",
                               bytes))
                    break;
                mine.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            const std::lock_guard lock(ms_mutex);
            ms.insert(ms.end(), mine.begin(), mine.end());
        });
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (g_failed || ms.empty()) return 1;
    std::sort(ms.begin(), ms.end());
    std::printf("seconds=%.3f p50_ms=%.2f p99_ms=%.2f\n", seconds, ms[ms.size() / 2],
                ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]);
    return 0;
}
