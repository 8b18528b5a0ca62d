// The dictation service behind WebSocket /ws/voice: sessions, their limits,
// and the recognisers they decode with, on workers of the service's own.
//
// Memory: each recogniser holds its own copy of the model (PocketSphinx
// shares nothing between decoders; 30 to 55 MiB with Debian's en-us model),
// so at most `max_sessions` + `ready` recognisers exist at once. A session
// itself holds one message (at most 64 KiB), its samples (as much again)
// and what waits to be sent (at most 1 MiB, see http/websocket_session.cpp).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "http/blocking_pool.hpp"
#include "http/websocket.hpp"
#include "voice/recogniser.hpp"

namespace orvi::voice {

struct VoiceLimits {
    // Sessions at once; the next one is told "Voice service busy".
    std::size_t max_sessions = 4;
    // A session is finished (its last words sent) after this long.
    std::chrono::steady_clock::duration max_session = std::chrono::minutes(30);
    // Recognisers kept loaded for the next sessions, so a start does not
    // wait for a model to load.
    std::size_t ready = 2;
};

// The default session limit: one per core.
std::size_t default_max_sessions();

class VoiceService : public std::enable_shared_from_this<VoiceService> {
public:
    VoiceService(std::shared_ptr<Engine> engine, VoiceLimits limits);
    ~VoiceService();
    VoiceService(const VoiceService&) = delete;
    VoiceService& operator=(const VoiceService&) = delete;

    // Loads the ready recognisers in the background.
    void prepare();

    // The handler of one accepted upgrade.
    std::shared_ptr<http::WebSocketHandler> open_session();

    const VoiceLimits& limits() const noexcept { return limits_; }
    http::BlockingPool& workers() noexcept { return workers_; }

    // For the sessions: a slot (false: all taken) and its release.
    bool try_enter() noexcept;
    void leave() noexcept;
    // A loaded recogniser: a ready one, or one made now on a worker (throws
    // when the model cannot be loaded). Called on the session's executor.
    boost::asio::awaitable<std::unique_ptr<Recogniser>> take_recogniser();
    // Returns a recogniser after its session, reset on a worker; kept when
    // fewer than `ready` are waiting.
    void give_back(std::unique_ptr<Recogniser> recogniser);

    // Recognisers loaded and waiting, sessions open (for tests and the
    // benchmarks).
    std::size_t ready_count();
    std::size_t session_count() const noexcept { return sessions_.load(); }

private:
    void refill();

    std::shared_ptr<Engine> engine_;
    const VoiceLimits limits_;
    std::atomic<std::size_t> sessions_{0};
    std::mutex mutex_;  // guards ready_ and loading_ (voice workers and sessions)
    std::vector<std::unique_ptr<Recogniser>> ready_;
    std::size_t loading_ = 0;
    http::BlockingPool workers_;  // last: its jobs end before the rest goes
};

}  // namespace orvi::voice
