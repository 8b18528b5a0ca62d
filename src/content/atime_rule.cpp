/*
 * Predicts from a cached rule per device whether a read would update the access time.
 * learn_atime_rule fills the process-wide table from the mount flags; read_would_write_atime then
 * needs only a lookup and the times in the caller's stat. An entry is never changed or removed
 * once added.
 */
#include "content/atime_rule.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orvi::content {

namespace {

enum class Rule { never, relative, always };

// A handful of devices at most; the lock is held for a scan of them, never
// for a system call.
class DeviceRules {
public:
    std::optional<Rule> find(dev_t dev) {
        std::lock_guard lock(mutex_);
        for (const auto& [d, rule] : rules_)
            if (d == dev) return rule;
        return std::nullopt;
    }
    void add(dev_t dev, Rule rule) {
        std::lock_guard lock(mutex_);
        // With 64 devices recorded, a further one is dropped: it stays unknown, and
        // read_would_write_atime keeps answering true for it.
        if (rules_.size() >= kMaxDevices) return;
        // Two threads can both miss in find and learn the same device; checking again under the
        // lock keeps one entry for it.
        if (std::none_of(rules_.begin(), rules_.end(),
                         [&](const auto& e) { return e.first == dev; }))
            rules_.emplace_back(dev, rule);
    }

private:
    static constexpr std::size_t kMaxDevices = 64;
    std::mutex mutex_;
    std::vector<std::pair<dev_t, Rule>> rules_;
};

DeviceRules& device_rules() {
    static DeviceRules rules;
    return rules;
}

bool not_after(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

}  // namespace

bool read_would_write_atime(const struct stat& st, std::time_t now) {
    const std::optional<Rule> rule = device_rules().find(st.st_dev);
    if (!rule) return true;
    switch (*rule) {
        case Rule::never:
            return false;
        case Rule::always:
            return true;
        case Rule::relative:
            break;
    }
    // relatime: written when the access time is not after the last change
    // or is a day old.
    if (not_after(st.st_atim, st.st_mtim) || not_after(st.st_atim, st.st_ctim)) return true;
    // An access time 86400 seconds old gives true, one of 86399 seconds false.
    return now - st.st_atim.tv_sec >= 24 * 60 * 60;
}

bool atime_rule_known(dev_t dev) {
    return device_rules().find(dev).has_value();
}

void learn_atime_rule(int fd, const struct stat& st) {
    if (device_rules().find(st.st_dev)) return;
    struct statvfs vfs;
    if (::fstatvfs(fd, &vfs) != 0) return;
    // ST_NOATIME is tested first, so it wins when both flags are set.
    const Rule rule = (vfs.f_flag & ST_NOATIME)    ? Rule::never
                      : (vfs.f_flag & ST_RELATIME) ? Rule::relative
                                                   : Rule::always;
    device_rules().add(st.st_dev, rule);
}

}  // namespace orvi::content
