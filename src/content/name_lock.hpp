// Commits to one name, serialised within the process: an upload that gives
// a file its name judges what the name holds and then takes it, and no other
// commit of this server comes in between. Another program can still change
// the name meanwhile; nothing here can stop that.
//
// The lock is held for the check and the link or rename only, never for a
// sync or a body, so it is short. Blocks: run on the blocking pool.
#pragma once

#include <string>

#include "content/file_id.hpp"

namespace orvi::content {

class NameLock {
public:
    // Waits while another commit holds `leaf` in the directory `dir` (any
    // descriptor of it). A directory that cannot be told apart (fstat
    // failed) is not locked: its commit fails on its own anyway.
    NameLock(int dir, std::string leaf);
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;
    ~NameLock();

private:
    FileId dir_{};
    std::string leaf_;
    bool held_ = false;
};

}  // namespace orvi::content
