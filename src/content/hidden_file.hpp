// The hidden names a file gets while it is written beside its target
// (".<leaf>.upload-XXXXXX"), before a rename gives it the target's name:
// uploads and copies where the file system has no unnamed files, and an
// unnamed one for the moment before it replaces a file.
#pragma once

#include <string>
#include <string_view>

#include "content/fd.hpp"

namespace orvi::content {

// Attempts at a fresh hidden name before giving up (each is 62^6 to one).
inline constexpr int kHiddenNameAttempts = 16;

// A fresh random name for a file that will become `leaf`, within NAME_MAX.
std::string hidden_name(std::string_view leaf);

// Creates a new file under a fresh hidden name in `dir`, exclusively, with
// mode 0600 (before the umask), marked as this server's (temp_mark.hpp);
// `access` is O_WRONLY or O_RDWR. Sets `name`
// and `out`; an errno value.
int create_hidden(int dir, std::string_view leaf, int access, std::string& name, Fd& out);

}  // namespace orvi::content
