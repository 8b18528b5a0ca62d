// A file system for the fault tests whose calls hang on demand, standing in
// for a network mount whose server has gone away.
//
//   hang_fs HOLD MOUNTPOINT [FUSE OPTIONS...]
//
// It holds two files, "fast.txt" ("fast") and "slow.txt" ("slow"), and an
// empty folder "slow-folder". While a file named HOLD exists on the host,
// every status, open and read of slow.txt and every status and listing of
// slow-folder waits, and HOLD.reached holds the number of calls waiting, so a
// test can tell they have arrived; removing HOLD lets them go on. Run it in the foreground with
// -o attr_timeout=0 so every status reaches it, and a long entry_timeout so
// names stay in the kernel's lookup cache.
#define FUSE_USE_VERSION 312

#include <fcntl.h>
#include <fuse.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

static const char* hold_path;
static char reached_path[4096];

static const char* contents_of(const char* path) {
    if (strcmp(path, "/fast.txt") == 0) return "fast";
    if (strcmp(path, "/slow.txt") == 0) return "slow";
    return nullptr;
}

static std::mutex waiting_mutex;
static int waiting_calls = 0;

// Writes how many calls wait now to HOLD.reached.
static void tell_waiting(int change) {
    std::lock_guard lock(waiting_mutex);
    waiting_calls += change;
    FILE* f = std::fopen(reached_path, "w");
    if (f == nullptr) return;
    std::fprintf(f, "%d\n", waiting_calls);
    std::fclose(f);
}

static bool is_slow_folder(const char* path) {
    return strcmp(path, "/slow-folder") == 0;
}

// Waits while the hold file exists.
static void wait_if_held(const char* path) {
    if ((strcmp(path, "/slow.txt") != 0 && !is_slow_folder(path)) || access(hold_path, F_OK) != 0)
        return;
    tell_waiting(+1);
    while (access(hold_path, F_OK) == 0) {
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    tell_waiting(-1);
}

static int hang_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0 || is_slow_folder(path)) {
        wait_if_held(path);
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
    const bool slow_folder = is_slow_folder(path);
    if (strcmp(path, "/") != 0 && !slow_folder) return -ENOENT;
    wait_if_held(path);
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
    if (slow_folder) return 0;
    // Typed, so that a walk of folders sees which entry is one.
    struct stat folder {};
    folder.st_mode = S_IFDIR | 0755;
    fill(buf, "fast.txt", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "slow.txt", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "slow-folder", &folder, 0, fuse_fill_dir_flags{});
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

// Threads enough for every call a test holds and then some: fuse_main's
// default of ten would leave later calls, unheld ones too, queued behind.
constexpr unsigned kThreads = 64;

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HOLD MOUNTPOINT [FUSE OPTIONS...]\n", argv[0]);
        return 2;
    }
    hold_path = argv[1];
    std::snprintf(reached_path, sizeof reached_path, "%s.reached", hold_path);
    // The rest is the mount point and FUSE's options; HOLD is ours.
    argv[1] = argv[0];
    fuse_args args = FUSE_ARGS_INIT(argc - 1, argv + 1);
    fuse_cmdline_opts opts{};
    if (fuse_parse_cmdline(&args, &opts) != 0 || opts.mountpoint == nullptr) return 2;
    const fuse_operations ops = make_ops();
    fuse* f = fuse_new(&args, &ops, sizeof ops, nullptr);
    if (f == nullptr || fuse_mount(f, opts.mountpoint) != 0) return 1;
    fuse_set_signal_handlers(fuse_get_session(f));
    fuse_loop_config* config = fuse_loop_cfg_create();
    fuse_loop_cfg_set_max_threads(config, kThreads);
    fuse_loop_cfg_set_idle_threads(config, kThreads);
    const int res = fuse_loop_mt(f, config);
    fuse_loop_cfg_destroy(config);
    fuse_remove_signal_handlers(fuse_get_session(f));
    fuse_unmount(f);
    fuse_destroy(f);
    std::free(opts.mountpoint);
    fuse_opt_free_args(&args);
    return res == 0 ? 0 : 1;
}
