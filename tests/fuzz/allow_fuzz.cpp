// The --allow address literals and the command line around them. The input
// is the argument list, split at NUL bytes. A parsed address written out
// again parses to the same address; every 4 or 16 bytes have a text form
// that parses back; the command line either runs or ends with 0 (help) or
// 2 (usage); and blanking the password in argv changes nothing else that
// the command line means.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/args.hpp"
#include "http/ip_address.hpp"

namespace {

using namespace orvi::app;
using namespace orvi::http;

void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

void check_literal(std::string_view text) {
    const auto ip = parse_ip_literal(text);
    if (!ip) return;
    const std::string written = to_string(*ip);
    const auto back = parse_ip_literal(written);
    require(back && *back == *ip, "address does not survive to_string");
    require(to_string(*back) == written, "to_string is not canonical");
}

void check_bytes(std::string_view raw) {
    std::array<std::uint8_t, 16> b{};
    std::memcpy(b.data(), raw.data(), std::min(raw.size(), b.size()));
    const IpAddress v6 = IpAddress::v6(b);
    const auto back6 = parse_ip_literal(to_string(v6));
    require(back6 && *back6 == v6, "IPv6 text form does not parse back");
    const IpAddress v4 = IpAddress::v4({b[0], b[1], b[2], b[3]});
    const auto back4 = parse_ip_literal(to_string(v4));
    require(back4 && *back4 == v4, "IPv4 text form does not parse back");
}

// The password file is read with a blocking read: keep the fuzzer away from
// devices, pipes and the process's own descriptors.
bool harmless(std::string_view arg) {
    for (std::string_view bad : {"dev", "proc", "sys", "fd"})
        if (arg.find(bad) != std::string_view::npos) return false;
    return true;
}

void check_command_line(const std::vector<std::string>& words) {
    std::vector<const char*> argv{"orvi_editor_admin"};
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);

    const ParseResult first = parse_args(argc, argv.data());
    if (const auto* exit = std::get_if<ParseExit>(&first)) {
        require(exit->status == 0 || exit->status == 2, "exit status");
        if (exit->status == 0) require(!exit->out.empty() && exit->err.empty(), "help text");
        if (exit->status == 2) require(exit->out.empty() && !exit->err.empty(), "usage message");
        return;
    }
    const Args& args = std::get<Args>(first);
    for (const IpAddress& ip : args.allowed_ips) check_literal(to_string(ip));

    // The scrub works on writable copies, as the process's own argv is.
    std::vector<std::string> copies{"orvi_editor_admin"};
    copies.insert(copies.end(), words.begin(), words.end());
    std::vector<char*> writable;
    for (std::string& c : copies) writable.push_back(c.data());
    writable.push_back(nullptr);
    scrub_secret_arguments(argc, writable.data());

    const ParseResult second = parse_args(argc, writable.data());
    const Args* again = std::get_if<Args>(&second);
    require(again != nullptr, "scrubbed command line no longer parses");
    require(again->content_dir == args.content_dir && again->dav_user == args.dav_user &&
                again->allowed_ips == args.allowed_ips && again->dav_guest == args.dav_guest &&
                again->file_api == args.file_api && again->dav_discovery == args.dav_discovery &&
                again->allowed_origins == args.allowed_origins,
            "scrubbing changed more than the password");
    require(again->dav_pass.has_value() == args.dav_pass.has_value(), "scrub lost the password");
    // A password typed on the command line (not read from a file) is gone
    // from argv: what parses now is as many "x" as it had characters.
    bool from_file = false;
    for (const std::string& w : words) from_file |= w.starts_with("--dav-pass-file");
    if (args.dav_pass && !from_file)
        require(*again->dav_pass == std::string(args.dav_pass->size(), 'x'),
                "password not blanked in full");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    check_literal(input);
    check_bytes(input);

    std::vector<std::string> words;
    std::string_view rest = input;
    while (!rest.empty() && words.size() < 64) {
        const auto nul = rest.find('\0');
        words.emplace_back(rest.substr(0, nul));
        if (!harmless(words.back())) return -1;
        check_literal(words.back());
        rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
    }
    check_command_line(words);
    return 0;
}
