// Files written by PUT, PATCH and the editor's saves. An upload is written
// into a file of its own beside the target and renamed over it only when
// complete, so a reader (or a failed upload) never sees a half-written file.
// Every call blocks: run them on the blocking pool.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include "content/durable.hpp"
#include "content/fd.hpp"
#include "content/root_fs.hpp"

namespace orvi::content {

// What an upload would replace: the name in `parent_fd`, or what a link there
// leads to, since that decides (a directory, a file's mode) while the link
// itself is what the new file replaces. A dangling link counts as nothing
// (exists false); one that leads out of the root fails (EXDEV).
struct ReplacedName {
    int error = 0;
    bool exists = false;
    bool dangling = false;  // the name holds a link that leads nowhere
    struct stat st {};
};
ReplacedName inspect_replaced(const RootFs& fs, std::string_view rel, int parent_fd,
                              const std::string& leaf);

// Judged just before a commit gives the name, while no other commit of this
// process can take it (content/name_lock.hpp): true to go ahead. It looks
// at what the name holds then, e.g. to evaluate a request's preconditions.
using CommitCheck = std::function<bool()>;
// What a commit answers when its check refused; nothing was changed.
inline constexpr int kCheckRefused = ECANCELED;

class UploadFile {
public:
    UploadFile() = default;
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;
    // Safety net only: callers discard on the pool before letting go.
    ~UploadFile() { discard(); }

    // Creates the file in `parent` for the target name `leaf`, with mode 0600
    // (before the umask): unnamed (O_TMPFILE) where the file system allows,
    // else the hidden name ".<leaf>.upload-XXXXXX". `readable`: opened for
    // reading too, to copy from (a staged body). A commit syncs the data,
    // then the directory, as `durability` says.
    int create(const Durability& durability, Fd parent, std::string leaf, bool readable = false);

    int fd() const noexcept { return fd_.get(); }
    // The directory the file goes into (O_PATH), for a check to look into.
    int parent_fd() const noexcept { return parent_.get(); }
    const std::string& leaf() const noexcept { return leaf_; }
    // Something is still open (and perhaps named) that discard would release.
    bool active() const noexcept { return bool(fd_) || bool(parent_); }

    // Sets the permission bits (when given), then gives the file the target's
    // name, replacing what was there in one step, durably: the data before
    // the name, the directory after. The descriptor stays open.
    // target_exists: whether the name was taken when the upload began.
    // `check`, when given, decides at the last moment (kCheckRefused).
    int commit(std::optional<mode_t> mode, bool target_exists, const CommitCheck& check = {});
    // As commit, but only while the name is free: EEXIST when anything took
    // it since, which then stays as it is. Never a rename over a name.
    int commit_new(std::optional<mode_t> mode, const CommitCheck& check = {});

    // Closes the file and removes its name if it has one; no effect after a
    // commit, and idempotent.
    void discard() noexcept;
    // Closes what is left after a commit.
    void close() noexcept;

private:
    // Links the unnamed file under a fresh hidden name (temp_name_).
    int link_hidden();
    // The data on disk before the name is given; the name after.
    int sync_data() const noexcept { return durability_.file_data(fd_.get()); }
    int sync_name() const noexcept { return durability_.dir(parent_.get()); }

    Durability durability_;
    Fd parent_;
    std::string leaf_;
    Fd fd_;
    std::string temp_name_;  // the name it has now, if any
    bool committed_ = false;
    // Carries the temporary mark: set before its first hidden name, which
    // an unnamed file linked straight to its final name never has.
    bool marked_ = false;
};

}  // namespace orvi::content
