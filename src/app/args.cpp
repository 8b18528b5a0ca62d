// The only unit that includes CLI11: it is slow to compile.
#include "app/args.hpp"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/host_directories.hpp"

namespace orvi::app {
namespace {

constexpr const char* kCommandName = "orvi_editor_admin";
constexpr const char* kAbout =
    "Orvi Editor UI \u2014 HTTP admin interface with WebDAV and RPC proxy";
constexpr std::string_view kHelpHint = "Run with --help for more information.\n";
constexpr std::string_view kSocketRelativePath = "orvi/var/sockets/orvi_editor_admin.sock";

// A password line longer than this is refused rather than read on for ever
// (the file may be a device or a pipe that never sends a newline).
constexpr std::size_t kMaxPasswordLine = 64 * 1024;
// getpwuid_r buffer when sysconf has no opinion, and how far it may grow.
constexpr std::size_t kDefaultPasswdBuffer = 512;
constexpr std::size_t kMaxPasswdBuffer = 1 << 20;

// ---------------------------------------------------------------------------
// Where each option and its value sit in argv.
//
// Two checks need positions rather than parsed values: refusing "--dav-guest="
// (CLI11 lets "--dav-guest=true" through as a flag override) and blanking the
// password in place. Both must agree with CLI11 on which argument is a value:
// in "--dav-user --dav-pass" the second word is a user name, and CLI11 takes
// the next argument for "--dav-pass=" with nothing after the "=". The walk
// below follows CLI11 2.1's classification for the options defined here.

struct Occurrence {
    std::string_view name;  // long name without "--", or the short letter
    bool long_form = false;
    bool has_equals = false;       // written "--name=..."
    int value_arg = -1;            // argv index of the value, -1 if none
    std::size_t value_offset = 0;  // where the value starts in that argument
};

// CLI11's rule for the first character of an option name.
bool valid_first_char(char c) {
    return c != '-' && c != '!' && c != ' ' && c != '\n';
}

bool takes_value(const Occurrence& o) {
    if (o.long_form)
        return o.name == "content-dir" || o.name == "allow" || o.name == "dav-user" ||
               o.name == "dav-pass" || o.name == "dav-pass-file" || o.name == "allow-origin";
    return o.name == "c" || o.name == "a";
}

template <typename Visit>
void for_each_option(int argc, const char* const* argv, Visit&& visit) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return;  // everything after it is positional
        Occurrence o;
        std::size_t inline_value = std::string_view::npos;  // offset of a joined value
        if (arg.size() > 2 && arg.starts_with("--") && valid_first_char(arg[2])) {
            const std::size_t eq = arg.find('=');
            o.long_form = true;
            o.has_equals = eq != std::string_view::npos;
            o.name = arg.substr(2, o.has_equals ? eq - 2 : std::string_view::npos);
            if (o.has_equals && eq + 1 < arg.size()) inline_value = eq + 1;
        } else if (arg.size() > 1 && arg[0] == '-' && valid_first_char(arg[1])) {
            // "-5" is a positional word to CLI11 unless a digit option exists.
            if (arg[1] >= '0' && arg[1] <= '9') continue;
            o.name = arg.substr(1, 1);
            if (arg.size() > 2) inline_value = 2;
            // After a short flag CLI11 re-reads the rest ("-hc") as another
            // option. The only short flag is -h, which ends in the help text,
            // so such a command line never gets as far as the scrub.
        } else {
            continue;  // positional
        }
        if (takes_value(o)) {
            if (inline_value != std::string_view::npos) {
                o.value_arg = i;
                o.value_offset = inline_value;
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like.
                o.value_arg = ++i;
            }
        }
        visit(o);
    }
}

// ---------------------------------------------------------------------------

ParseExit usage_error(std::string_view message) {
    std::string err(message);
    err += '\n';
    err += kHelpHint;
    return ParseExit{2, "", std::move(err)};
}

// The usage line shows the program as invoked, without its directory.
std::string program_name(int argc, const char* const* argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return kCommandName;
    std::string_view name = argv[0];
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    return name.empty() ? std::string(kCommandName) : std::string(name);
}

std::string system_message(int error_number) {
    return std::generic_category().message(error_number);
}

// The first line of the file, without "\n" or "\r\n". Reads no further than
// that line, so a pipe (as from process substitution) works too.
std::optional<std::string> read_first_line(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = system_message(errno);
        return std::nullopt;
    }
    std::string line;
    bool ended = false;
    char buffer[4096];
    while (!ended) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = system_message(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        if (const std::size_t newline = chunk.find('\n'); newline != std::string_view::npos) {
            chunk = chunk.substr(0, newline);
            ended = true;
        }
        line.append(chunk);
        if (line.size() > kMaxPasswordLine + 1) {  // +1: room for a final '\r'
            error = "first line is longer than " + std::to_string(kMaxPasswordLine) + " bytes";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    if (ended && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxPasswordLine) {
        error = "first line is longer than " + std::to_string(kMaxPasswordLine) + " bytes";
        return std::nullopt;
    }
    return line;
}

std::string join_socket_path(std::string_view home) {
    while (!home.empty() && home.back() == '/') home.remove_suffix(1);
    std::string path(home);
    path += '/';
    path += kSocketRelativePath;
    return path;
}

}  // namespace

ParseResult parse_args(int argc, const char* const* argv) {
    const char* const no_arguments[] = {kCommandName, nullptr};
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        argc = 1;
        argv = no_arguments;
    }

    // CLI11 would read "--dav-guest=true" as the flag set to true; the flags
    // take no value at all.
    std::string_view flag_with_value;
    for_each_option(argc, argv, [&](const Occurrence& o) {
        const bool flag = o.name == "dav-guest" || o.name == "file-api" ||
                          o.name == "dav-discovery" || o.name == "dav-locks" ||
                          o.name == "dav-props" || o.name == "no-sync" || o.name == "voice";
        if (o.long_form && o.has_equals && flag && flag_with_value.empty())
            flag_with_value = o.name;
    });
    if (!flag_with_value.empty())
        return usage_error("--" + std::string(flag_with_value) + ": the flag takes no value");

    Args args;
    std::vector<std::string> allow_texts;
    std::vector<std::string> origin_texts;
    std::string dav_pass;
    std::string dav_pass_file;

    CLI::App app{kAbout, program_name(argc, argv)};
    app.set_help_flag("-h,--help", "Print help");
    app.add_option("-c,--content-dir", args.content_dir, "Content directory to serve files from")
        ->type_name("<CONTENT_DIR>")
        ->capture_default_str();
    app.add_option("-a,--allow", allow_texts,
                   "Allowed IP addresses (can specify multiple times). If empty, all IPs allowed")
        ->type_name("<ALLOWED_IPS>")
        ->allow_extra_args(false);  // one address per occurrence
    app.add_option("--dav-user", args.dav_user, "WebDAV username")
        ->type_name("<DAV_USER>")
        ->capture_default_str();
    CLI::Option* pass_option =
        app.add_option("--dav-pass", dav_pass, "WebDAV password")->type_name("<DAV_PASS>");
    CLI::Option* pass_file_option = app.add_option("--dav-pass-file", dav_pass_file,
                                                   "File whose first line is the WebDAV password")
                                        ->type_name("<DAV_PASS_FILE>")
                                        ->excludes(pass_option);
    app.add_flag("--dav-guest", args.dav_guest, "Allow guest access to WebDAV")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_flag("--file-api", args.file_api,
                 "Serve the editor's and file browser's endpoints under /api (same access rules as "
                 "WebDAV)")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_flag("--dav-discovery", args.dav_discovery,
                 "Announce WebDAV (DAV: 1, 2 and partial updates) in OPTIONS answers under /dav, "
                 "for clients that "
                 "check before they mount (davfs2, GNOME Files)")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_flag("--no-sync", args.no_sync,
                 "Answer changes without waiting for stable storage (scratch trees, tmpfs): a "
                 "power cut or a crash of the machine may then lose files answered as stored")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_flag("--dav-locks", args.dav_locks,
                 "Record WebDAV locks (up to an hour) and enforce them: a locked file changes "
                 "only for the client that holds the lock, and the editor's pages are refused")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_flag("--dav-props", args.dav_props,
                 "Store the properties WebDAV clients set (PROPPATCH) in the files' extended "
                 "attributes; Windows' file times set the files' times")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_flag("--voice", args.voice,
                 "Serve dictation at WebSocket /ws/voice (offline speech recognition on this "
                 "host; same access rules as the file endpoints)")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
    app.add_option("--voice-model", args.voice_model,
                   "Speech model directory for --voice (acoustic model folder, *.lm.bin, *.dict); "
                   "default: the installed US English model")
        ->type_name("<DIR>");
    app.add_option("--allow-origin", origin_texts,
                   "Origin (scheme://host[:port]) of a web page, such as a parent shell, whose "
                   "scripts may use the file endpoints and guest WebDAV from the browser (can "
                   "specify multiple times). Without it, pages of other origins are refused")
        ->type_name("<ORIGIN>")
        ->allow_extra_args(false);
    // For tests only, and so left out of --help: connection time-outs short
    // enough to wait for.
    app.add_option("--test-time-outs", args.test_time_outs_ms)
        ->check(CLI::Range(1u, 3'600'000u))
        ->group("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return ParseExit{0, app.help(), ""};
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }

    args.allowed_ips.reserve(allow_texts.size());
    for (const std::string& text : allow_texts) {
        const auto ip = http::parse_ip_literal(text);
        if (!ip)
            return usage_error("invalid value '" + text +
                               "' for '--allow <ALLOWED_IPS>': invalid IP address syntax");
        args.allowed_ips.push_back(*ip);
    }

    args.allowed_origins.reserve(origin_texts.size());
    for (const std::string& text : origin_texts) {
        std::string why;
        auto origin = parse_web_origin(text, why);
        if (!origin)
            return usage_error("invalid value '" + text +
                               "' for '--allow-origin <ORIGIN>': " + why);
        args.allowed_origins.push_back(std::move(*origin));
    }

    // An empty password would let in anyone who knows the user name; the
    // credential check itself accepts whatever it is given.
    if (pass_option->count() > 0) {
        if (dav_pass.empty()) return usage_error("--dav-pass <DAV_PASS>: the password is empty");
        args.dav_pass = std::move(dav_pass);
    }
    if (pass_file_option->count() > 0) {
        std::string error;
        args.dav_pass = read_first_line(dav_pass_file, error);
        if (!args.dav_pass)
            return usage_error("--dav-pass-file <DAV_PASS_FILE>: cannot read '" + dav_pass_file +
                               "': " + error);
        if (args.dav_pass->empty())
            return usage_error("--dav-pass-file <DAV_PASS_FILE>: the first line of '" +
                               dav_pass_file + "' is empty; write the password there");
    }
    return args;
}

void scrub_secret_arguments(int argc, char** argv) noexcept {
    if (argc < 1 || argv == nullptr) return;
    for_each_option(argc, argv, [argv](const Occurrence& o) {
        if (!o.long_form || o.name != "dav-pass" || o.value_arg < 0) return;
        char* value = argv[o.value_arg] + o.value_offset;
        std::memset(value, 'x', std::strlen(value));
    });
}

std::string resolve_content_dir(const std::string& content_dir) {
    if (char* canonical = ::realpath(content_dir.c_str(), nullptr)) {
        std::string resolved(canonical);
        std::free(canonical);
        return resolved;
    }
    // Failures are ignored: whoever uses the directory sees what is left.
    std::string failed;
    (void)make_directories(content_dir, failed);
    return content_dir;
}

std::optional<std::string> password_database_home(uid_t uid) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : kDefaultPasswdBuffer;
    std::vector<char> buffer;
    while (true) {
        buffer.resize(size);
        passwd entry{};
        passwd* found = nullptr;
        const int rc = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && size < kMaxPasswdBuffer) {
            size *= 2;
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        return std::string(found->pw_dir);
    }
}

std::string rpc_socket_path_for(std::optional<std::string_view> home_env,
                                const std::optional<std::string>& passwd_home) {
    if (home_env && !home_env->empty()) return join_socket_path(*home_env);
    if (passwd_home && !passwd_home->empty()) return join_socket_path(*passwd_home);
    return join_socket_path("/tmp");
}

std::string rpc_socket_path() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return rpc_socket_path_for(home, std::nullopt);
    return rpc_socket_path_for(std::nullopt, password_database_home(::getuid()));
}

}  // namespace orvi::app
