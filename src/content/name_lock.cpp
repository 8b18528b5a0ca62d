#include "content/name_lock.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

namespace orvi::content {

namespace {

// One name being committed. The entry goes with its last user, so the table
// holds no more entries than there are committing threads.
struct Entry {
    bool held = false;
    int users = 0;
    std::condition_variable free;
};

using Key = std::pair<FileId, std::string>;

std::mutex table_mutex;
std::map<Key, Entry> table;

}  // namespace

NameLock::NameLock(int dir, std::string leaf) : leaf_(std::move(leaf)) {
    struct stat st;
    if (::fstat(dir, &st) != 0) return;
    dir_ = id_of(st);
    std::unique_lock lock(table_mutex);
    Entry& e = table[{dir_, leaf_}];
    ++e.users;
    e.free.wait(lock, [&] { return !e.held; });
    e.held = true;
    held_ = true;
}

NameLock::~NameLock() {
    if (!held_) return;
    std::lock_guard lock(table_mutex);
    const auto it = table.find({dir_, leaf_});
    it->second.held = false;
    if (--it->second.users == 0)
        table.erase(it);
    else
        it->second.free.notify_one();
}

}  // namespace orvi::content
