/*
 * Creates files under random hidden names: create_hidden opens a candidate from hidden_name
 * exclusively and draws another while the name is taken.
 */
#include "content/hidden_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <random>

#include "content/temp_mark.hpp"

namespace orvi::content {

namespace {

// Keeps ".<leaf>.upload-XXXXXX" within NAME_MAX (255).
constexpr std::size_t kLeafInTempName = 240;

}  // namespace

std::string hidden_name(std::string_view leaf) {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string name = ".";
    // At most 1 + 240 + 8 bytes here, and six random ones make 255.
    name.append(leaf.substr(0, kLeafInTempName)).append(".upload-");
    // sizeof counts the closing NUL, 63 in all, so the picks run from 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    for (int i = 0; i < 6; ++i) name += kChars[pick(rng)];
    return name;
}

int create_hidden(int dir, std::string_view leaf, int access, std::string& name, Fd& out) {
    for (int i = 0; i < kHiddenNameAttempts; ++i) {
        std::string candidate = hidden_name(leaf);
        const int fd = ::openat(dir, candidate.c_str(),
                                O_CREAT | O_EXCL | access | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            mark_temporary(fd);
            out = Fd(fd);
            name = std::move(candidate);
            return 0;
        }
        // Errors other than a taken name end the loop at once, with name and out untouched.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace orvi::content
