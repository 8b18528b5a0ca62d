/*
 * Takes the process from its arguments to the serving loop. run() builds the event loop and the
 * blocking pool, parses the arguments, fills one AppState with the services they ask for, prepares
 * the socket path, prints the banner, opens the listener and then stays in the event loop. The
 * helpers above it report failed system calls as system_error exceptions that name the step, and
 * run() turns those into one line on stderr and exit status 1. The state is complete before the
 * first connection is accepted and is shared as const from then on.
 */
#include "app/startup.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <csignal>
#include <cstring>
#include <iostream>

#include "app/app_state.hpp"
#include "app/host_directories.hpp"
#include "app/router.hpp"
#include "changes/change_feed.hpp"
#include "content/stray_sweep.hpp"
#include "fileapi/file_api.hpp"
#include "http/blocking_pool.hpp"
#include "http/server.hpp"
#include "http/utf8.hpp"
#include "voice/pocketsphinx_engine.hpp"
#include "voice/voice_service.hpp"
#include "webdav/service.hpp"

namespace orvi::app {

namespace asio = boost::asio;
using boost::system::error_code;
using boost::system::system_error;

namespace {

const std::string kRule(50, '=');

[[noreturn]] void fail(const std::string& what, int error_number) {
    throw system_error(http::error_code(error_number, boost::system::system_category()), what);
}

// mkdir -p, then a check that a directory is what is there.
void make_socket_directory(const std::string& dir) {
    if (dir.empty()) return;
    std::string failed;
    // On failure make_directories puts the directory it stopped at in `failed`, so the message
    // names that ancestor rather than the whole path.
    if (int err = make_directories(dir, failed)) fail("create directory " + failed, err);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) fail("create directory " + dir, errno);
    // stat succeeded here, so errno says nothing about this case and ENOTDIR is given explicitly.
    if (!S_ISDIR(st.st_mode)) fail("create directory " + dir, ENOTDIR);
}

// Purely textual: "/run/orvi/rpc.sock" gives "/run/orvi", "/rpc.sock" gives "/", and a bare
// "rpc.sock" gives ".", so the result is never empty for these forms.
std::string parent_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Only the system and generic categories carry errno values, so only their codes get the number
// and name appended; any other category keeps the text of what().
std::string describe(const system_error& e) {
    const auto& ec = e.code();
    if (ec.category() == boost::system::system_category() ||
        ec.category() == boost::system::generic_category()) {
        std::string what = e.what();
        // system_error appends ": message" to what(); keep only our part.
        auto colon = what.rfind(": ");
        // Cutting at the last ": " keeps a colon that belongs to a path: "remove stale file /a: b:
        // Permission denied" becomes "remove stale file /a: b".
        if (colon != std::string::npos) what.resize(colon);
        return describe_system_error(what, ec.value());
    }
    return e.what();
}

// Removes what a crashed server left of its temporary files, beside the
// requests: they never see those files anyway.
asio::awaitable<void> sweep_strays(http::BlockingPool& pool, std::string content_dir) {
    // The lambda may refer to content_dir because the parameter is taken by value: it lives in the
    // coroutine's frame, which stays suspended until the pool has finished.
    const content::SweepResult swept =
        co_await pool.run([&] { return content::sweep_strays(content_dir); });
    if (swept.removed > 0)
        std::cerr << "Removed " << swept.removed << " temporary files left by an earlier run\n";
}

}  // namespace

// For ("remove stale file /x", 13) the result is "remove stale file /x: Permission denied (errno
// 13, EACCES)".
std::string describe_system_error(const std::string& what, int error_number) {
    const char* name = ::strerrorname_np(error_number);
    std::string out =
        what + ": " + std::strerror(error_number) + " (errno " + std::to_string(error_number);
    // strerrorname_np, a glibc extension, returns null for a number it does not know; the name is
    // then left out.
    if (name) out += std::string(", ") + name;
    out += ")";
    return out;
}

std::string banner_text(const Args& args, const std::string& socket_path,
                        const std::string& content_dir) {
    std::string b;
    auto line = [&b](std::string_view text) {
        b += text;
        b += '\n';
    };
    line(kRule);
    line("Orvi Editor UI");
    line(std::string("Version: ") + kVersion);
    // A path is arbitrary bytes, so it is converted before it is printed as text.
    line("Socket: " + http::to_lossy_utf8(socket_path));
    line("Content directory: " + http::to_lossy_utf8(content_dir));
    line(kRule);
    line("Editor UI:");
    line("  /                - File browser");
    line("  /editor          - File browser");
    line("  /edit            - Single file editor");
    line("");
    line("WebDAV:");
    line("  /dav/            - WebDAV endpoint");
    line(args.dav_guest ? "  Auth: Guest access" : "  Username: " + args.dav_user);
    line("");
    line("API:");
    line("  POST /rpc        - JSON-RPC proxy");
    line("  WS   /ws/voice   - Voice transcription");
    // These rows come on top of the 20 fixed lines, which makes 24 with the file service on.
    if (args.file_api) {
        line("  GET  /api/files, GET|POST /api/file - Editor file service");
        line("  GET  /api/info, /api/find, /api/download - File browser: look up, find, download");
        line("  POST /api/move, /api/delete, /api/mkdir, /api/upload - File browser: change files");
        line("  GET  /api/events - Changes beneath the content directory (server-sent events)");
    }
    line(kRule);
    line("");
    return b;
}

// A link to an existing target is itself removed, not the target, since unlink does not follow
// links. A directory at the path makes unlink fail, and that is thrown.
void prepare_socket_directory(const std::string& socket_path) {
    make_socket_directory(parent_of(socket_path));
    struct stat st {};
    // stat follows links: a dangling link is no stale socket and stays.
    if (::stat(socket_path.c_str(), &st) == 0 && ::unlink(socket_path.c_str()) != 0)
        fail("remove stale file " + socket_path, errno);
}

int run(int argc, char** argv) {
    // Writing to a connection the peer has closed must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection and every open file takes a descriptor; the usual soft
    // limit of 1,024 would end at about a thousand clients, while the event
    // loop (epoll) has no such bound. Failing to raise it changes nothing.
    if (rlimit lim{}; ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }

    // Held in optionals so that construction can happen inside the try while both objects outlive
    // it.
    std::optional<asio::io_context> ioc;
    std::optional<http::BlockingPool> blocking;
    try {
        // The hint of 1 tells Asio that a single thread runs the loop; work that blocks goes to
        // the pool instead.
        ioc.emplace(1);
        blocking.emplace();
    } catch (const std::exception& e) {
        std::cerr << "Failed building the Runtime: " << e.what() << '\n';
        return 1;
    }

    ParseResult parsed = parse_args(argc, argv);
    if (auto* exit = std::get_if<ParseExit>(&parsed)) {
        std::cout << exit->out << std::flush;
        std::cerr << exit->err << std::flush;
        return exit->status;
    }
    const Args args = std::get<Args>(std::move(parsed));
    scrub_secret_arguments(argc, argv);

    const std::string content_dir = resolve_content_dir(args.content_dir);
    auto state = std::make_shared<AppState>();
    state->allowed_ips = make_allow_set(args.allowed_ips);
    state->dav_user = args.dav_user;
    state->dav_pass = args.dav_pass;
    state->dav_guest = args.dav_guest;
    state->allowed_origins = args.allowed_origins;
    state->dav_discovery = args.dav_discovery;
    // The flag is negative and the parameter positive: no_sync set gives Durability(false).
    const content::Durability durability(!args.no_sync);
    // One table for both services: a file WebDAV locked is locked for the pages too.
    auto locks = args.dav_locks ? std::make_shared<locks::LockTable>() : nullptr;
    // With dav_locks off, `locks` is null and both services are handed that null pointer.
    state->dav_handler = std::make_shared<webdav::Service>(content_dir, *blocking, locks,
                                                           args.dav_props, durability);
    if (args.file_api) {
        state->file_api =
            std::make_shared<fileapi::FileApi>(content_dir, *blocking, locks, durability);
        state->changes = std::make_shared<changes::ChangeFeed>(content_dir, *blocking);
    }
    if (args.voice) {
        std::string why;
        const auto model = voice::model_files(
            args.voice_model.empty() ? voice::kDefaultModelDir : args.voice_model, why);
        // This exit comes before the socket path is touched or the banner printed.
        if (!model) {
            std::cerr << "Error: voice model: " << why << '\n';
            return 1;
        }
        voice::VoiceLimits limits;
        limits.max_sessions = voice::default_max_sessions();
        state->voice =
            std::make_shared<voice::VoiceService>(voice::make_pocketsphinx_engine(*model), limits);
        state->voice->prepare();
    }
    // From here on the state is reachable only through a pointer to const; `state` itself is empty
    // after the move.
    std::shared_ptr<const AppState> shared_state = std::move(state);

    try {
        const std::string socket_path = rpc_socket_path();
        prepare_socket_directory(socket_path);
        std::cout << banner_text(args, socket_path, content_dir) << std::flush;

        auto acceptor = http::open_listener(*ioc, kListenAddress, kListenPort);
        std::cout << "Listening on http://" << kListenAddress << ':' << kListenPort << '\n'
                  << "RPC Socket path (configured): " << http::to_lossy_utf8(socket_path) << '\n'
                  << std::flush;

        http::ConnectionLimits limits;
        // The one test value, in milliseconds, replaces every time-out.
        if (args.test_time_outs_ms)
            limits = http::ConnectionLimits::all_time_outs(
                std::chrono::milliseconds(*args.test_time_outs_ms));
        // co_spawn only queues the coroutine here; nothing runs until ioc->run() below.
        asio::co_spawn(*ioc, http::accept_loop(acceptor, make_router(shared_state), limits),
                       asio::detached);
        // detached discards an exception that leaves the coroutine, so a failed sweep does not end
        // the server.
        asio::co_spawn(*ioc, sweep_strays(*blocking, content_dir), asio::detached);
        ioc->run();
    } catch (const system_error& e) {
        // system_error derives from std::exception, so this handler must come first or describe()
        // would never be reached.
        std::cerr << "Error: " << describe(e) << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "Error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace orvi::app
