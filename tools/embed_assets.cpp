// Build-time generator: compresses the front-end files (raw deflate, level 12)
// and writes one C++ source that defines detail::embedded_files().
//
//   embed_assets OUTPUT.cpp INPUT...
//
// Each entry is named after its input's last path component; the table is
// sorted by name in byte order so the server can binary-search it.

#include <libdeflate.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "generated_source.hpp"

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::string deflated;
    std::size_t size = 0;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

std::string deflate(const std::string& bytes) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(12), &libdeflate_free_compressor);
    if (!compressor) throw std::runtime_error("cannot allocate the deflate compressor");
    std::string out(libdeflate_deflate_compress_bound(compressor.get(), bytes.size()), '\0');
    const std::size_t n = libdeflate_deflate_compress(compressor.get(), bytes.data(), bytes.size(),
                                                      out.data(), out.size());
    if (n == 0) throw std::runtime_error("deflate failed");
    out.resize(n);
    return out;
}

void write_source(std::ostream& out, const std::vector<Entry>& entries) {
    out << "// Generated at build time by tools/embed_assets.cpp. Do not edit.\n"
           "#include \"app/embedded_files.hpp\"\n\n"
           "namespace orvi::app::detail {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out << "// " << e.name << ": " << e.size << " bytes, " << e.deflated.size()
            << " deflated\n";
        out << "constexpr char data_" << i << "[] =\n";
        orvi::tools::write_string_literal(out, e.deflated);
        out << ";\nstatic_assert(sizeof data_" << i << " == " << e.deflated.size() << "u + 1);\n\n";
    }
    out << "constexpr EmbeddedFile files[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out << "    {";
        orvi::tools::write_string_literal(out, e.name, 256, "");
        out << ", data_" << i << ", " << e.deflated.size() << "u, " << e.size << "u},\n";
    }
    out << "};\n\n}  // namespace\n\n"
           "std::span<const EmbeddedFile> embedded_files() noexcept { return files; }\n\n"
           "}  // namespace orvi::app::detail\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: embed_assets OUTPUT.cpp INPUT...\n";
        return 2;
    }
    try {
        std::vector<Entry> entries;
        for (int i = 2; i < argc; ++i) {
            const fs::path input = argv[i];
            Entry e;
            e.name = input.filename().string();
            if (e.name.empty())
                throw std::runtime_error("input without a file name: " + input.string());
            const std::string bytes = read_file(input);
            e.size = bytes.size();
            e.deflated = deflate(bytes);
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
        auto dup =
            std::adjacent_find(entries.begin(), entries.end(),
                               [](const Entry& a, const Entry& b) { return a.name == b.name; });
        if (dup != entries.end()) throw std::runtime_error("two inputs are named " + dup->name);
        if (entries.empty()) throw std::runtime_error("no input files");

        std::ostringstream text;
        write_source(text, entries);
        orvi::tools::write_file_atomically(argv[1], text.str());
    } catch (const std::exception& e) {
        std::cerr << "embed_assets: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
