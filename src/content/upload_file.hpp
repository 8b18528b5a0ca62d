// Files written by PUT, PATCH and the editor's saves. An upload is written
// into a file of its own beside the target and renamed over it only when
// complete, so a reader (or a failed upload) never sees a half-written file.
// Every call blocks: run them on the blocking pool.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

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
    struct stat st {};
};
ReplacedName inspect_replaced(const RootFs& fs, std::string_view rel, int parent_fd,
                              const std::string& leaf);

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
    // Something is still open (and perhaps named) that discard would release.
    bool active() const noexcept { return bool(fd_) || bool(parent_); }

    // Sets the permission bits (when given), then gives the file the target's
    // name, replacing what was there in one step, durably: the data before
    // the name, the directory after. The descriptor stays open.
    // target_exists: whether the name was taken when the upload began.
    int commit(std::optional<mode_t> mode, bool target_exists);
    // As commit, but only while the name is free: EEXIST when anything took
    // it since, which then stays as it is.
    int commit_new(std::optional<mode_t> mode);

    // Closes the file and removes its name if it has one; no effect after a
    // commit, and idempotent.
    void discard() noexcept;
    // Closes what is left after a commit.
    void close() noexcept;

private:
    // The data on disk before the name is given; the name after.
    int sync_data() const noexcept { return durability_.file_data(fd_.get()); }
    int sync_name() const noexcept { return durability_.dir(parent_.get()); }

    Durability durability_;
    Fd parent_;
    std::string leaf_;
    Fd fd_;
    std::string temp_name_;  // the name it has now, if any
    bool committed_ = false;
};

}  // namespace orvi::content
