// A file system for the fault tests whose calls hang on demand, standing in
// for a network mount whose server has gone away.
//
//   hang_fs HOLD MOUNTPOINT [FUSE OPTIONS...]
//
// It holds two files, "fast.txt" ("fast") and "slow.txt" ("slow"). While a
// file named HOLD exists on the host, every status, open and read of
// slow.txt waits (creating HOLD.reached, so a test can tell the call has
// arrived); removing HOLD lets them go on. Run it in the foreground with
// -o attr_timeout=0 so every status reaches it, and a long entry_timeout so
// names stay in the kernel's lookup cache.
#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

static const char* hold_path;
static char reached_path[4096];

static const char* contents_of(const char* path) {
    if (strcmp(path, "/fast.txt") == 0) return "fast";
    if (strcmp(path, "/slow.txt") == 0) return "slow";
    return nullptr;
}

// Waits while the hold file exists, saying so once.
static void wait_if_held(const char* path) {
    if (strcmp(path, "/slow.txt") != 0) return;
    int said = 0;
    while (access(hold_path, F_OK) == 0) {
        if (!said) {
            int fd = open(reached_path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) close(fd);
            said = 1;
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

static int hang_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    const char* text = contents_of(path);
    if (!text) return -ENOENT;
    wait_if_held(path);
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = (off_t)strlen(text);
    st->st_mtime = 1700000000;
    return 0;
}

static int hang_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t off,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)off;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "fast.txt", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "slow.txt", nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

static int hang_open(const char* path, struct fuse_file_info* fi) {
    if (!contents_of(path)) return -ENOENT;
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EACCES;
    wait_if_held(path);
    return 0;
}

static int hang_read(const char* path, char* buf, size_t size, off_t off,
                     struct fuse_file_info* fi) {
    (void)fi;
    const char* text = contents_of(path);
    if (!text) return -ENOENT;
    wait_if_held(path);
    const size_t len = strlen(text);
    if ((size_t)off >= len) return 0;
    if (size > len - (size_t)off) size = len - (size_t)off;
    memcpy(buf, text + off, size);
    return (int)size;
}

// The rest stay null: the kernel then answers "not supported".
static fuse_operations make_ops() {
    fuse_operations ops{};
    ops.getattr = hang_getattr;
    ops.open = hang_open;
    ops.read = hang_read;
    ops.readdir = hang_readdir;
    return ops;
}

int main(int argc, char* argv[]) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s HOLD MOUNTPOINT [FUSE OPTIONS...]\n", argv[0]);
        return 2;
    }
    hold_path = argv[1];
    snprintf(reached_path, sizeof reached_path, "%s.reached", hold_path);
    // fuse_main takes the mount point and the options; HOLD is ours.
    argv[1] = argv[0];
    const fuse_operations ops = make_ops();
    return fuse_main(argc - 1, argv + 1, &ops, nullptr);
}
