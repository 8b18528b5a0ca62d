#include "app/assets.hpp"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "app/asset_encoding.hpp"
#include "app/embedded_files.hpp"
#include "http/media_types.hpp"

namespace orvi::app {

namespace {

using detail::EmbeddedFile;

// The decompressed bytes of one entry, produced by its first user. call_once
// makes concurrent first users wait for that one decompression; afterwards
// the bytes are read without locking.
//
// The bytes live in a sealed memory file mapped read-only, so the same pages
// serve both as memory and as a descriptor that sendfile can send without a
// copy. Where no memory file can be made, they live on the heap (fd -1).
struct Slot {
    std::once_flag once;
    const char* data = nullptr;
    int fd = -1;
    std::unique_ptr<char[]> heap;
};

Slot& slot_for(std::size_t index) {
    // Sized from the generated table; std::once_flag cannot move, hence the array.
    static const std::unique_ptr<Slot[]> slots(new Slot[detail::embedded_files().size()]);
    return slots[index];
}

void inflate_into(const EmbeddedFile& file, char* out) {
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!d) throw std::bad_alloc();
    const auto result = libdeflate_deflate_decompress(d.get(), file.deflated, file.deflated_size,
                                                      out, file.size, nullptr);
    if (result != LIBDEFLATE_SUCCESS) {
        // The stream was written by this build's generator: a mismatch means a
        // broken executable, not bad input, so there is nothing to answer.
        std::fprintf(stderr, "Error: embedded file %.*s is corrupt\n",
                     static_cast<int>(file.name.size()), file.name.data());
        std::abort();
    }
}

// Decompresses into a memory file and maps it read-only; false when the
// kernel cannot provide one (the caller falls back to the heap).
bool inflate_to_memory_file(const EmbeddedFile& file, Slot& slot) {
    if (file.size == 0) return false;
    std::string name(file.name);
    int fd = ::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return false;
    auto give_up = [fd] {
        ::close(fd);
        return false;
    };
    if (::ftruncate(fd, static_cast<off_t>(file.size)) != 0) return give_up();
    void* rw = ::mmap(nullptr, file.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (rw == MAP_FAILED) return give_up();
    inflate_into(file, static_cast<char*>(rw));
    ::munmap(rw, file.size);
    void* ro = ::mmap(nullptr, file.size, PROT_READ, MAP_SHARED, fd, 0);
    if (ro == MAP_FAILED) return give_up();
    // Sealed, the contents can no longer change under either view.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    slot.data = static_cast<const char*>(ro);
    slot.fd = fd;
    return true;
}

void inflate(const EmbeddedFile& file, Slot& slot) {
    if (inflate_to_memory_file(file, slot)) return;
    slot.heap = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(file.size, 1));
    inflate_into(file, slot.heap.get());
    slot.data = slot.heap.get();
}

const EmbeddedFile* find_entry(std::string_view name) {
    const auto files = detail::embedded_files();
    const auto it =
        std::lower_bound(files.begin(), files.end(), name,
                         [](const EmbeddedFile& f, std::string_view n) { return f.name < n; });
    if (it == files.end() || it->name != name) return nullptr;
    return &*it;
}

const Slot* find_slot(std::string_view name, const EmbeddedFile** entry) {
    const EmbeddedFile* found = find_entry(name);
    if (!found) return nullptr;
    Slot& slot = slot_for(static_cast<std::size_t>(found - detail::embedded_files().data()));
    std::call_once(slot.once, [&] { inflate(*found, slot); });
    *entry = found;
    return &slot;
}

http::Response embedded_response(std::string_view name, http::StaticBytes body) {
    http::Response res;
    res.status = 200;
    res.fields.add("content-type", std::string(http::media_type_for(name)));
    res.fields.add("cache-control", "public, max-age=3600");
    // RFC 9110 12.5.5: the answer depends on Accept-Encoding, so a cache must
    // not hand one client's coding to another.
    res.fields.add("vary", "accept-encoding");
    res.body = body;
    return res;
}

}  // namespace

std::optional<std::string_view> get_embedded(std::string_view name) {
    const EmbeddedFile* entry = nullptr;
    const Slot* slot = find_slot(name, &entry);
    if (!slot) return std::nullopt;
    return std::string_view(slot->data, entry->size);
}

std::optional<http::Response> serve_embedded(std::string_view name) {
    const EmbeddedFile* entry = nullptr;
    const Slot* slot = find_slot(name, &entry);
    if (!slot) return std::nullopt;
    return embedded_response(
        name, http::StaticBytes{std::string_view(slot->data, entry->size), slot->fd});
}

std::optional<http::Response> serve_embedded(std::string_view name, const http::Fields& request) {
    const EmbeddedFile* entry = find_entry(name);
    if (!entry) return std::nullopt;
    // The stored streams go out as they are: a coded answer never inflates.
    switch (pick_asset_coding(request, !entry->brotli.empty())) {
        case AssetCoding::br: {
            http::Response res = embedded_response(name, http::StaticBytes{entry->brotli});
            res.fields.add("content-encoding", "br");
            return res;
        }
        case AssetCoding::gzip: {
            http::Response res = embedded_response(name, http::StaticBytes{entry->gzip});
            res.fields.add("content-encoding", "gzip");
            return res;
        }
        case AssetCoding::identity:
            break;
    }
    return serve_embedded(name);
}

http::Response serve_asset(const AppState&, const std::optional<http::PeerAddress>&,
                           const http::Request& req) {
    std::string_view name = req.path();
    name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
    if (name.empty()) name = "index.html";
    // Any "..", not just a whole segment: no embedded name has one, and
    // refusing early keeps traversal-looking paths out of every lookup.
    if (name.find("..") != std::string_view::npos) return http::plain_text(400, "Invalid path");

    if (auto res = serve_embedded(name, req.fields)) return std::move(*res);
    return http::plain_text(404, "Not found");
}

}  // namespace orvi::app
