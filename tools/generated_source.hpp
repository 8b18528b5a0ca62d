// Helpers shared by the build-time generators that write C++ sources.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvi::tools {

// Writes `bytes` as a run of adjacent string literals, one per line, each
// holding at most `chunk` input bytes. Printable ASCII is written as is;
// everything else, and the characters that could start an escape or a
// trigraph, become three-digit octal escapes. An octal escape ends after three
// digits, so a following digit can never extend it (unlike \x escapes).
inline void write_string_literal(std::ostream& out, std::string_view bytes, std::size_t chunk = 64,
                                 std::string_view indent = "    ") {
    if (bytes.empty()) {
        out << indent << "\"\"";
        return;
    }
    for (std::size_t pos = 0; pos < bytes.size(); pos += chunk) {
        if (pos != 0) out << '\n';
        out << indent << '"';
        for (char ch : bytes.substr(pos, chunk)) {
            const auto c = static_cast<unsigned char>(ch);
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
                out << ch;
            } else {
                out << '\\' << char('0' + (c >> 6)) << char('0' + ((c >> 3) & 7))
                    << char('0' + (c & 7));
            }
        }
        out << '"';
    }
}

// Writes beside the target and renames, so a failed run never leaves a
// half-written source that the build would take as up to date.
inline void write_file_atomically(const std::filesystem::path& target, const std::string& text) {
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot create " + tmp.string());
        out << text;
        out.flush();
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    std::filesystem::rename(tmp, target);
}

}  // namespace orvi::tools
