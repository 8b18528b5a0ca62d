/*
 * Builds and removes directory chains by stepping from one directory descriptor to the next; below
 * the starting directory each name handed to the kernel is a single component. Building walks
 * down, opening each new child relative to its parent. Removal keeps a stack of directory names
 * that all lie beside the target and flattens the tree into that one level. A failing system call
 * ends either job with an exception that carries errno.
 */
#include "support/deep_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

namespace orvi::test {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

int open_dir(int at, const char* name) {
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail(std::string("open ") + name);
    return fd;
}

void write_at(int dir, const char* name, std::string_view text) {
    const int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail(std::string("create ") + name);
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) fail(std::string("write ") + name);
}

}  // namespace

void make_deep_tree(const std::filesystem::path& parent, const std::string& top, int levels) {
    const int base = open_dir(AT_FDCWD, parent.c_str());
    if (::mkdirat(base, top.c_str(), 0755) != 0) fail("mkdir " + top);
    int dir = open_dir(base, top.c_str());
    ::close(base);
    for (int level = 1; level <= levels; ++level) {
        if (::mkdirat(dir, "d", 0755) != 0) fail("mkdir d");
        // The child is opened relative to its parent, so the parent can be closed only afterwards.
        const int next = open_dir(dir, "d");
        ::close(dir);
        dir = next;
        // Integer division: 5 levels put "m" in the second "d". With 0 or 1 levels the loop never
        // meets level 0, so there is no "m".
        if (level == levels / 2) write_at(dir, "m", "middle");
    }
    write_at(dir, "f", "bottom");
    ::close(dir);
}

void remove_deep_tree(const std::filesystem::path& dir) {
    const int base = open_dir(AT_FDCWD, dir.parent_path().c_str());
    // Directories beside `dir` still to empty, by name.
    std::vector<std::string> pending{dir.filename()};
    int moved = 0;
    // A name stays on the stack until a visit finds no subdirectory in it. For x/d/d, the visits
    // lift x.lifted-0, then x.lifted-1, then remove x.lifted-1, x.lifted-0 and x.
    while (!pending.empty()) {
        // A copy, because push_back may reallocate the vector and pop_back destroys the element
        // while the name is still needed.
        const std::string name = pending.back();
        const int fd = open_dir(base, name.c_str());
        DIR* stream = ::fdopendir(fd);
        if (!stream) fail("fdopendir " + name);
        // The listing is finished before anything is unlinked or renamed, so the changes cannot
        // disturb readdir.
        std::vector<std::pair<std::string, bool>> members;  // name, directory
        while (const dirent* e = ::readdir(stream)) {
            const std::string_view member = e->d_name;
            if (member == "." || member == "..") continue;
            struct stat st;
            // A link to a directory counts as a plain member: the link is unlinked and its target
            // stays untouched.
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) fail("stat");
            members.emplace_back(member, S_ISDIR(st.st_mode));
        }
        bool empty = true;
        for (const auto& [member, directory] : members) {
            if (!directory) {
                if (::unlinkat(fd, member.c_str(), 0) != 0) fail("unlink " + member);
                continue;
            }
            // The counter runs across the whole removal, so members that share a name get
            // different ones beside the target.
            const std::string lifted =
                dir.filename().string() + ".lifted-" + std::to_string(moved++);
            if (::renameat(fd, member.c_str(), base, lifted.c_str()) != 0) fail("rename " + member);
            pending.push_back(lifted);
            empty = false;
        }
        ::closedir(stream);
        if (empty) {
            pending.pop_back();
            if (::unlinkat(base, name.c_str(), AT_REMOVEDIR) != 0) fail("rmdir " + name);
        }
    }
    ::close(base);
}

}  // namespace orvi::test
