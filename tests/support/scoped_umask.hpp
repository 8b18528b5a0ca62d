// Sets the process umask for one test and puts the old one back. An
// in-process server makes its files under this mask too.
#pragma once

#include <sys/stat.h>

namespace orvi::test {

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

}  // namespace orvi::test
