// Letter case folded without changing a text's length, so an offset in the
// folded text is the same offset in the original: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals become their small letters (final
// sigma becomes sigma). Letters whose small form has another length in
// UTF-8 (U+0130, U+1E9E) and every other byte stay as they are, and so do
// bytes that are not UTF-8 (a Latin-1 file's bytes are compared exactly,
// ASCII aside).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvi::http {

void fold_case_in_place(char* text, std::size_t size) noexcept;

inline std::string folded_case(std::string_view text) {
    std::string out(text);
    fold_case_in_place(out.data(), out.size());
    return out;
}

}  // namespace orvi::http
