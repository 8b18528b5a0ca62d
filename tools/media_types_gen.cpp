// Build-time generator: turns a mime.types file ("type ext ext ..." per line,
// "#" comments) into a C++ source that defines detail::embedded_media_types().
//
//   media_types_gen OUTPUT.cpp MIME_TYPES
//
// Extensions are folded to lower case, since lookups ignore case. When an
// extension is listed more than once, the first line that lists it wins.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "generated_source.hpp"

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Extension -> media type; std::map keeps the keys in byte order.
std::map<std::string, std::string> parse(std::istream& in) {
    std::map<std::string, std::string> table;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string type;
        if (!(words >> type)) continue;
        if (type.find('/') == std::string::npos)
            throw std::runtime_error("not a media type: " + type);
        for (std::string ext; words >> ext;) {
            ext = lower(ext);
            // A looked-up extension never contains a dot (it is the text after
            // the last one), so entries such as "pcf.Z" could never match.
            if (ext.find('.') != std::string::npos) continue;
            table.emplace(ext, type);  // keeps an earlier line's entry
        }
    }
    if (in.bad()) throw std::runtime_error("read error");
    return table;
}

void write_source(std::ostream& out, const std::map<std::string, std::string>& table) {
    out << "// Generated at build time by tools/media_types_gen.cpp. Do not edit.\n"
           "#include \"http/embedded_media_types.hpp\"\n\n"
           "namespace orvi::http::detail {\n\nnamespace {\n\n"
           "using namespace std::string_view_literals;\n\n"
           "constexpr MediaTypeEntry table[] = {\n";
    for (const auto& [ext, type] : table) {
        out << "    {";
        orvi::tools::write_string_literal(out, ext, 256, "");
        out << "sv, ";
        orvi::tools::write_string_literal(out, type, 256, "");
        out << "sv},\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "std::span<const MediaTypeEntry> embedded_media_types() noexcept { return table; }\n\n"
           "}  // namespace orvi::http::detail\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: media_types_gen OUTPUT.cpp MIME_TYPES\n";
        return 2;
    }
    try {
        std::ifstream in(argv[2]);
        if (!in) throw std::runtime_error(std::string("cannot open ") + argv[2]);
        const auto table = parse(in);
        if (table.empty()) throw std::runtime_error(std::string("no entries in ") + argv[2]);

        std::ostringstream text;
        write_source(text, table);
        orvi::tools::write_file_atomically(argv[1], text.str());
    } catch (const std::exception& e) {
        std::cerr << "media_types_gen: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
