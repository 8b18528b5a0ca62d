/*
 * Looks at a running process from outside through /proc: its descriptors, connections, memory and
 * CPU time. Each call reads afresh and keeps nothing, so two results may describe different
 * moments. settled_descriptors and eventually poll for a state that takes time to arrive. The
 * remaining helpers read, write and list files so that tests can compare them.
 */
#include "faults/process_view.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace orvi::test {

namespace fs = std::filesystem;

// Throws when the process is gone, unlike describe_descriptors, which then returns an empty
// string.
std::size_t open_descriptors(pid_t pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

bool holds_connection(pid_t pid, std::uint16_t server_port, std::uint16_t client_port) {
    // Sockets of this connection's server end (one, unless an older one
    // from the same port lingers; a closed one has inode 0).
    std::set<std::string> sockets;
    // Joins two views of a socket: the inode in the TCP table and the link text under fd, so inode
    // 4711 is looked for as "socket:[4711]".
    for (const TcpRow& row : tcp_rows())
        if (row.local_port == server_port && row.remote_port == client_port && row.inode != "0")
            sockets.insert("socket:[" + row.inode + "]");
    std::error_code ec;
    // A descriptor may close between the listing and the read of its link; with ec that yields an
    // empty path, which matches nothing.
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        if (sockets.contains(fs::read_symlink(entry.path(), ec).string())) return true;
    return false;
}

std::string describe_descriptors(pid_t pid) {
    std::string out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        out += entry.path().filename().string() + " -> " +
               fs::read_symlink(entry.path(), ec).string() + "\n";
    return out;
}

// Settled means two equal counts 100 ms apart: 12, 9, 9 returns 9. After 100 rounds, about ten
// seconds, the latest count is returned even if it still changes.
std::size_t settled_descriptors(pid_t pid) {
    std::size_t last = open_descriptors(pid);
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t now = open_descriptors(pid);
        if (now == last) break;
        last = now;
    }
    return last;
}

namespace {

// The field includes its colon, and the number after it is in KiB: "VmRSS: 1234 kB" gives 1263616.
// A process that has gone ends in the throw too, as no line can be read.
std::size_t status_bytes(pid_t pid, std::string_view field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with(field)) continue;
        std::istringstream fields(line.substr(field.size()));
        std::size_t kib = 0;
        fields >> kib;
        return kib * 1024;
    }
    throw std::runtime_error("no " + std::string(field) + " in /proc status");
}

}  // namespace

std::size_t resident_bytes(pid_t pid) {
    return status_bytes(pid, "VmRSS:");
}

// The peak does not fall when memory is released, so it shows a spike that samples of
// resident_bytes would miss.
std::size_t peak_resident_bytes(pid_t pid) {
    return status_bytes(pid, "VmHWM:");
}

std::chrono::duration<double> cpu_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) throw std::runtime_error("unreadable /proc stat");
    // Skips the bracket and the space after it. The search ran from the end because the name may
    // itself contain a closing bracket.
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    // utime and stime are fields 14 and 15; field 3 (state) comes first here.
    for (int i = 3; i < 14; ++i) fields >> skip;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    // Both are clock ticks: 250 at 100 ticks a second make 2.5 seconds.
    return std::chrono::duration<double>(double(utime + stime) / double(::sysconf(_SC_CLK_TCK)));
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A marker instead of an exception lets a comparison fail for this file and the caller go on
    // to the next.
    if (!in) return "<unreadable>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Flushed here because an error in the destructor's close would go unseen; a failed open is
    // caught here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Asked before the deadline is checked, so even a zero timeout tries once.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace orvi::test
