// Build-time generator: compresses the front-end files and writes one C++
// source that defines detail::embedded_files().
//
//   embed_assets OUTPUT.cpp INPUT...
//
// Each entry is named after its input's last path component; the table is
// sorted by name in byte order so the server can binary-search it.
//
// Every file is kept as one gzip member (RFC 1952) around a raw deflate
// stream at level 12: the server inflates the stream for clients that take
// no coding and sends the whole member to those that take gzip, so one copy
// serves both. A brotli stream (quality 11) is kept beside it when it is
// smaller.

#include <brotli/encode.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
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

// RFC 1952 2.3: no name, no time stamp; XFL 2 (slowest compression), OS 3 (Unix).
constexpr unsigned char kGzipHeader[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};
constexpr std::size_t kGzipTrailerSize = 8;
constexpr int kBrotliQuality = 11;

struct Entry {
    std::string name;
    std::string gzip;  // header, the deflate stream, CRC-32 and size
    std::string brotli;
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

void append_le32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

std::string gzip_member(const std::string& bytes) {
    std::string out(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
    out += deflate(bytes);
    append_le32(out, libdeflate_crc32(0, bytes.data(), bytes.size()));
    append_le32(out, static_cast<std::uint32_t>(bytes.size()));  // ISIZE: the size mod 2^32
    return out;
}

// Empty when brotli does not beat gzip (tiny files) or fails.
std::string brotli(const std::string& bytes, std::size_t gzip_size) {
    std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
    std::size_t n = out.size();
    if (out.empty() ||
        !BrotliEncoderCompress(kBrotliQuality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_TEXT,
                               bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               &n, reinterpret_cast<std::uint8_t*>(out.data())) ||
        n >= gzip_size)
        return {};
    out.resize(n);
    return out;
}

void write_source(std::ostream& out, const std::vector<Entry>& entries) {
    out << "// Generated at build time by tools/embed_assets.cpp. Do not edit.\n"
           "#include \"app/embedded_files.hpp\"\n\n"
           "namespace orvi::app::detail {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out << "// " << e.name << ": " << e.size << " bytes, " << e.gzip.size() << " gzip, "
            << e.brotli.size() << " brotli\n";
        out << "constexpr char gzip_" << i << "[] =\n";
        orvi::tools::write_string_literal(out, e.gzip);
        out << ";\nstatic_assert(sizeof gzip_" << i << " == " << e.gzip.size() << "u + 1);\n";
        out << "constexpr char brotli_" << i << "[] =\n";
        orvi::tools::write_string_literal(out, e.brotli);
        out << ";\nstatic_assert(sizeof brotli_" << i << " == " << e.brotli.size() << "u + 1);\n\n";
    }
    out << "constexpr EmbeddedFile files[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out << "    {";
        orvi::tools::write_string_literal(out, e.name, 256, "");
        out << ", gzip_" << i << " + " << sizeof kGzipHeader << ", "
            << e.gzip.size() - sizeof kGzipHeader - kGzipTrailerSize << "u, " << e.size
            << "u, {gzip_" << i << ", " << e.gzip.size() << "u}, {brotli_" << i << ", "
            << e.brotli.size() << "u}},\n";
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
            e.gzip = gzip_member(bytes);
            e.brotli = brotli(bytes, e.gzip.size());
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
