// Runs a command with its /proc/self/fd covered by an empty tmpfs, in a
// mount namespace of its own: the command sees no descriptor links there,
// while everything else of /proc stays (a sanitizer reads /proc/self/maps).
// exec keeps the process id, so the covered directory is the command's own.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("no-fd-links", "/proc/self/fd", "tmpfs", MS_RDONLY, "size=4k") != 0) {
        std::fprintf(stderr, "hide_fd_links: %s\n", std::strerror(errno));
        return 125;
    }
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "hide_fd_links: exec %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
