#include "changes/inotify_watcher.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <system_error>

namespace orvi::changes {

namespace {

// One read takes what the kernel has, up to this; more waits for the next.
constexpr std::size_t kReadBuffer = 64 * 1024;

// A rename queues MOVED_FROM and MOVED_TO one after the other, but a read
// may land between the two (or a full buffer end between them). A lone
// MOVED_FROM waits this long for its partner before it counts as a move
// out of the root; a preempted renaming thread can take a scheduler slice.
constexpr int kMovePartnerWaitMs = 200;

constexpr std::uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string join(const std::string& dir, std::string_view name) {
    return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

bool hidden_upload(std::string_view name) {
    return name.starts_with('.') && name.find(".upload-") != std::string_view::npos;
}

bool inside(const std::string& path, const std::string& dir) {
    return path == dir ||
           (path.size() > dir.size() && path.starts_with(dir) && path[dir.size()] == '/');
}

}  // namespace

const char* kind_name(Kind kind) noexcept {
    switch (kind) {
        case Kind::created:
            return "created";
        case Kind::changed:
            return "changed";
        case Kind::deleted:
            return "deleted";
        case Kind::moved:
            return "moved";
        case Kind::resync:
            return "resync";
    }
    return "changed";
}

InotifyWatcher::InotifyWatcher(std::string root, std::size_t max_watches, Deliver deliver)
    : root_(std::move(root)), max_watches_(max_watches), deliver_(std::move(deliver)) {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) throw std::system_error(errno, std::generic_category(), "inotify_init1");
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        const int error = errno;
        ::close(inotify_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
    thread_ = std::thread([this] { run(); });
}

void InotifyWatcher::stop() noexcept {
    if (stopping_.exchange(true)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(stop_, &one, sizeof one);
}

InotifyWatcher::~InotifyWatcher() {
    stop();
    thread_.join();
    ::close(stop_);
    ::close(inotify_);
}

// Breadth first, with a queue bounded by the watch limit.
bool InotifyWatcher::watch_tree(const std::string& rel, std::vector<Change>& out) {
    std::deque<std::string> pending{rel};
    while (!pending.empty() && !stopping_) {
        std::string dir = std::move(pending.front());
        pending.pop_front();
        if (dirs_.size() >= max_watches_) {
            if (!full_) out.push_back({Kind::resync, {}, {}, false});
            full_ = true;
            return false;
        }
        const std::string abs = dir.empty() ? root_ : root_ + "/" + dir;
        const int wd = ::inotify_add_watch(inotify_, abs.c_str(), kMask);
        if (wd < 0) {
            if (errno == ENOSPC) {
                if (!full_) out.push_back({Kind::resync, {}, {}, false});
                full_ = true;
                return false;
            }
            continue;  // gone meanwhile, or not readable
        }
        dirs_[wd] = dir;
        DIR* d = ::opendir(abs.c_str());
        if (!d) continue;
        while (dirent* e = ::readdir(d)) {
            const std::string_view name = e->d_name;
            if (name == "." || name == ".." || e->d_type != DT_DIR) continue;
            if (pending.size() + dirs_.size() < max_watches_) pending.push_back(join(dir, name));
        }
        ::closedir(d);
    }
    return true;
}

void InotifyWatcher::forget_tree(const std::string& rel) {
    for (auto it = dirs_.begin(); it != dirs_.end();) {
        if (inside(it->second, rel)) {
            ::inotify_rm_watch(inotify_, it->first);
            it = dirs_.erase(it);
        } else {
            ++it;
        }
    }
}

void InotifyWatcher::rename_tree(const std::string& from, const std::string& to) {
    for (auto& [wd, dir] : dirs_)
        if (inside(dir, from)) dir = to + dir.substr(from.size());
}

void InotifyWatcher::run() {
    // The first walk reads every folder: here, never on the thread that
    // started the watcher.
    std::vector<Change> lost;
    watch_tree("", lost);
    if (stopping_) return;
    deliver_(std::move(lost));
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, moved_from_ ? kMovePartnerWaitMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        std::vector<Change> out;
        if (ready == 0)
            flush_moved_from(out);  // no partner came: moved out of the root
        else
            read_events(out);
        if (!out.empty()) deliver_(std::move(out));
    }
}

void InotifyWatcher::flush_moved_from(std::vector<Change>& out) {
    if (!moved_from_) return;
    if (moved_from_->is_dir) forget_tree(moved_from_->path);
    if (!moved_from_->hidden)
        out.push_back({Kind::deleted, moved_from_->path, {}, moved_from_->is_dir});
    moved_from_.reset();
}

void InotifyWatcher::read_events(std::vector<Change>& out) {
    alignas(inotify_event) static thread_local char buffer[kReadBuffer];
    const ssize_t got = ::read(inotify_, buffer, sizeof buffer);
    if (got <= 0) return;
    // A MOVED_FROM waits for the MOVED_TO with its cookie, which the kernel
    // queues right after it when the move stays beneath a watched folder,
    // maybe only after this read: then it waits in moved_from_ (see run).
    std::optional<MovedFrom>& from = moved_from_;
    auto flush_from = [&] { flush_moved_from(out); };
    for (ssize_t at = 0; at < got;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        if (ev->mask & IN_Q_OVERFLOW) {
            flush_from();
            out.push_back({Kind::resync, {}, {}, false});
            continue;
        }
        if (ev->mask & IN_IGNORED) {
            dirs_.erase(ev->wd);
            continue;
        }
        const auto dir = dirs_.find(ev->wd);
        if (dir == dirs_.end() || ev->len == 0) continue;
        const std::string_view name(ev->name, ::strnlen(ev->name, ev->len));
        const std::string path = join(dir->second, name);
        const bool is_dir = (ev->mask & IN_ISDIR) != 0;
        const bool hidden = hidden_upload(name);
        if (ev->mask & IN_MOVED_TO) {
            if (from && from->cookie == ev->cookie) {
                if (is_dir) rename_tree(from->path, path);
                if (from->hidden && !hidden)
                    out.push_back({Kind::changed, path, {}, is_dir});
                else if (!hidden)
                    out.push_back({Kind::moved, path, from->path, is_dir});
                from.reset();
                continue;
            }
            flush_from();
            if (is_dir) watch_tree(path, out);
            if (!hidden) out.push_back({is_dir ? Kind::created : Kind::changed, path, {}, is_dir});
            continue;
        }
        flush_from();
        if (ev->mask & IN_MOVED_FROM) {
            from = MovedFrom{ev->cookie, path, is_dir, hidden};
        } else if (hidden) {
            continue;
        } else if (ev->mask & IN_CREATE) {
            if (is_dir) watch_tree(path, out);
            out.push_back({Kind::created, path, {}, is_dir});
        } else if (ev->mask & IN_CLOSE_WRITE) {
            out.push_back({Kind::changed, path, {}, false});
        } else if (ev->mask & IN_DELETE) {
            out.push_back({Kind::deleted, path, {}, is_dir});
        }
    }
}

}  // namespace orvi::changes
