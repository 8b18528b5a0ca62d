// The Timeout request header of LOCK (RFC 4918 10.7).
#pragma once

#include <string_view>

namespace orvi::webdav {

// Seconds to grant for a Timeout header value ("" when absent): the first
// entry of the comma-separated list that is "Infinite" or "Second-" digits,
// capped at `cap`. Entries in no known form are skipped; with none left the
// answer is `cap`.
unsigned lock_timeout_seconds(std::string_view header, unsigned cap);

}  // namespace orvi::webdav
