/*
 * Keeps a small stock of loaded recognisers and lends them to sessions, whose number it limits. A
 * session enters with try_enter(), takes a recogniser, gives it back and leaves; taking one
 * triggers a refill in the background. Loading and resetting run as jobs on the service's workers,
 * and mutex_ guards the stock they share with the sessions.
 */
#include "voice/voice_service.hpp"

#include <thread>

#include "voice/voice_session.hpp"

namespace orvi::voice {

std::size_t default_max_sessions() {
    // The standard lets this return 0 when the count is unknown; one session is then allowed.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

VoiceService::VoiceService(std::shared_ptr<Engine> engine, VoiceLimits limits)
    : engine_(std::move(engine)),
      limits_(limits),
      // One worker per session decodes; refills of the ready ones share them.
      workers_(std::max<std::size_t>(limits.max_sessions, 1)) {}

VoiceService::~VoiceService() {
    // Posted jobs hold a bare `this`, so they must be over before the members go.
    workers_.wait_idle();
}

void VoiceService::prepare() {
    refill();
}

std::shared_ptr<http::WebSocketHandler> VoiceService::open_session() {
    // shared_from_this() throws unless a shared_ptr already owns the service.
    return std::make_shared<VoiceSession>(shared_from_this());
}

bool VoiceService::try_enter() noexcept {
    std::size_t n = sessions_.load();
    // A failed exchange reloads `n`, so the limit is checked again before each attempt and the
    // count never passes it.
    do {
        if (n >= limits_.max_sessions) return false;
    } while (!sessions_.compare_exchange_weak(n, n + 1));
    return true;
}

void VoiceService::leave() noexcept {
    sessions_.fetch_sub(1);
}

boost::asio::awaitable<std::unique_ptr<Recogniser>> VoiceService::take_recogniser() {
    std::unique_ptr<Recogniser> taken;
    {
        std::lock_guard lock(mutex_);
        if (!ready_.empty()) {
            taken = std::move(ready_.back());
            ready_.pop_back();
        }
    }
    // Called with the mutex released, since refill() locks it itself.
    refill();
    if (taken) co_return taken;
    // Only trivially destructible captures: g++ 12 destroys a temporary in a
    // co_await expression twice, which a shared_ptr does not survive.
    Engine* engine = engine_.get();
    co_return co_await workers_.run([engine]() { return engine->make(); });
}

void VoiceService::give_back(std::unique_ptr<Recogniser> recogniser) {
    // Finishing may decode what was left of an utterance: CPU work.
    workers_.post([this, r = std::move(recogniser)]() mutable noexcept {
        std::vector<Hypothesis> dropped;
        try {
            r->finish(dropped);
        } catch (...) {
            // A recogniser that failed to finish is destroyed, not lent again.
            return;
        }
        std::lock_guard lock(mutex_);
        // Loads under way count too: with `ready` at 2, one waiting and one loading, a returned
        // recogniser is dropped.
        if (ready_.size() + loading_ < limits_.ready) ready_.push_back(std::move(r));
    });
}

std::size_t VoiceService::ready_count() {
    std::lock_guard lock(mutex_);
    return ready_.size();
}

void VoiceService::refill() {
    std::size_t wanted = 0;
    {
        std::lock_guard lock(mutex_);
        if (ready_.size() + loading_ < limits_.ready)
            wanted = limits_.ready - ready_.size() - loading_;
        // Reserved under the lock before posting, so two refills at once do not both fill the same
        // gap.
        loading_ += wanted;
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        workers_.post([this]() noexcept {
            std::unique_ptr<Recogniser> made;
            try {
                made = engine_->make();
            } catch (...) {
            }
            std::lock_guard lock(mutex_);
            // Also after a failed load, so that a later refill can try again.
            --loading_;
            if (made) ready_.push_back(std::move(made));
        });
    }
}

}  // namespace orvi::voice
