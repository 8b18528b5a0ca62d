// Reason phrases for the status line.
#pragma once

#include <string_view>

namespace orvi::http {

std::string_view reason_phrase(int status) noexcept;

}  // namespace orvi::http
