/*
 * Runs one dictation over a WebSocket: JSON messages start, configure and stop it, and binary
 * messages carry the audio. The session takes a slot, then reads and handles one message at a
 * time, so no two handlers touch its state at once. Audio goes to the recogniser on a voice
 * worker, and the hypotheses come back to be styled and sent as JSON. A held recogniser means that
 * recording is on; it goes back to the service on stop, on expiry or when the client is gone.
 */
#include "voice/voice_session.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "voice/text_style.hpp"
#include "voice/voice_service.hpp"

namespace orvi::voice {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// The page sends the first 1000 characters of the document; more is cut.
constexpr std::size_t kContextLimit = 1000;

std::string status(std::string_view state, std::string_view message) {
    return json{{"type", "status"}, {"state", state}, {"message", message}}.dump();
}

// With `replace`, invalid UTF-8 in the text becomes U+FFFD; by default dump() would throw on it.
// error() does the same because it can quote the client.
std::string transcription(const std::string& text, bool is_final) {
    return json{{"type", "transcription"}, {"text", text}, {"is_final", is_final}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

std::string error(std::string_view message, bool recoverable) {
    return json{{"type", "error"}, {"message", message}, {"recoverable", recoverable}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
}

// The first `limit` characters (code points) of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // between characters. With limit 1, "éa" (C3 A9 61) counts C3, skips A9 and cuts at 61,
        // leaving two bytes.
        if ((c & 0xC0) != 0x80 && count++ == limit) return text.substr(0, i);
    }
    return text;
}

// A missing member and one that is not a string both read as empty.
std::string string_member(const json& msg, const char* name) {
    auto it = msg.find(name);
    return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps references to the service and the channel, which must outlive it. The time limit runs from
// construction, before any "start".
class Dictation {
public:
    Dictation(VoiceService& service, http::WebSocketChannel& channel)
        : service_(service),
          channel_(channel),
          deadline_(Clock::now() + service.limits().max_session) {}

    // False once the session is over. A session past its time ends after
    // the message that found it so, with its last result.
    boost::asio::awaitable<bool> on_message(const http::WebSocketMessage& msg) {
        // Looked at before the message is handled, so a "start" that arrives late is not ended at
        // once. Time is checked only when a message comes.
        const bool expired = recogniser_ && Clock::now() >= deadline_;
        const bool go_on = co_await handle(msg);
        // After a "stop" go_on is false, so finish() does not run a second time.
        if (go_on && expired) {
            co_await finish();
            co_return false;
        }
        co_return go_on;
    }

    // The client vanished: nothing more is sent, the recogniser goes back.
    void abandon() {
        if (recogniser_) service_.give_back(std::move(recogniser_));
    }

private:
    boost::asio::awaitable<bool> handle(const http::WebSocketMessage& msg) {
        if (msg.binary) {
            co_await on_audio(msg.data);
            co_return true;
        }
        // With exceptions off, bad JSON gives a discarded value, which is no object; it gets the
        // same recoverable error as a missing type.
        const json parsed = json::parse(msg.data, nullptr, false);
        const std::string type = parsed.is_object() ? string_member(parsed, "type") : "";
        if (type.empty()) {
            channel_.send_text(error("Messages must be JSON objects with a type", true));
        } else if (type == "start") {
            co_return co_await on_start(parsed);
        } else if (type == "config") {
            on_config(parsed);
        } else if (type == "stop") {
            co_await finish();
            co_return false;
        } else {
            // Cut short so that a long type is not echoed whole.
            channel_.send_text(error("Unknown message type: " + first_characters(type, 40), true));
        }
        co_return true;
    }

    boost::asio::awaitable<bool> on_start(const json& msg) {
        // The recording under way goes on, with its context and mode unchanged.
        if (recogniser_) {
            channel_.send_text(error("Already recording", true));
            co_return true;
        }
        context_ = first_characters(string_member(msg, "context"), kContextLimit);
        enhance_ = string_member(msg, "mode") == "enhance";
        // co_await is not allowed inside a catch handler, so the failure is noted here and
        // answered after it.
        bool loaded = true;
        try {
            recogniser_ = co_await service_.take_recogniser();
        } catch (const std::exception&) {
            loaded = false;
        }
        if (!loaded) {
            channel_.send_text(error("The voice model cannot be loaded", false));
            co_await channel_.close(http::kCloseNormal);
            co_return false;
        }
        channel_.send_text(status("recording", "Listening"));
        co_return true;
    }

    void on_config(const json& msg) {
        // Works before or after "start" and applies to results sent from then on. A missing style
        // reads as empty, which selects plain transcription even in "enhance" mode.
        const std::string name = string_member(msg, "style");
        if (auto s = style_named(name))
            style_ = *s;
        else
            channel_.send_text(error("Unknown style: " + first_characters(name, 40), true));
    }

    boost::asio::awaitable<void> on_audio(const std::string& bytes) {
        if (!recogniser_) {
            channel_.send_text(error("Audio before start", true));
            co_return;
        }
        // The whole message is refused: a sample cannot be split over two messages.
        if (bytes.size() % 2 != 0) {
            channel_.send_text(error("Audio must be whole 16-bit samples", true));
            co_return;
        }
        // Samples arrive low byte first: 34 12 is 0x1234, and FF FF is -1. Going through unsigned
        // char keeps a low byte above 0x7F from spreading its sign into the high one.
        samples_.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < samples_.size(); ++i)
            samples_[i] = static_cast<std::int16_t>(
                static_cast<unsigned char>(bytes[2 * i]) |
                (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8));
        Recogniser& r = *recogniser_;
        // The captures are a reference and a pointer, trivially destructible as take_recogniser()
        // explains. What they refer to stays put because the next message is read only after this
        // one is done.
        auto out = co_await service_.workers().run([&r, this]() {
            std::vector<Hypothesis> found;
            r.feed(samples_, found);
            return found;
        });
        send(out);
    }

    // Ends the utterance under way, sends its final result, then idle and
    // the close.
    boost::asio::awaitable<void> finish() {
        // A "stop" without a recording skips to the idle status and the close.
        if (recogniser_) {
            channel_.send_text(status("processing", "Finishing"));
            Recogniser& r = *recogniser_;
            auto out = co_await service_.workers().run([&r]() {
                std::vector<Hypothesis> found;
                r.finish(found);
                return found;
            });
            send(out);
            // Only after the worker has finished with `r`, which refers to the same recogniser.
            // The move leaves recogniser_ null, so recording is off.
            service_.give_back(std::move(recogniser_));
        }
        channel_.send_text(status("idle", "Stopped"));
        co_await channel_.close(http::kCloseNormal);
    }

    void send(const std::vector<Hypothesis>& found) {
        // A style set by "config" wins over the mode. Partial results are styled like final ones,
        // so in prose they too may end in a period that the next one moves.
        const Style style = style_ ? *style_ : enhance_ ? Style::prose : Style::transcribe;
        for (const Hypothesis& h : found)
            channel_.send_text(transcription(apply_style(h.words, style, context_), h.is_final));
    }

    VoiceService& service_;
    http::WebSocketChannel& channel_;
    const Clock::time_point deadline_;
    std::unique_ptr<Recogniser> recogniser_;
    std::vector<std::int16_t> samples_;
    std::string context_;
    bool enhance_ = false;
    std::optional<Style> style_;  // unset: by the mode
};

}  // namespace

boost::asio::awaitable<void> VoiceSession::run(http::WebSocketChannel& channel) {
    // A refused session returns before the guard below exists, so it does not release a slot it
    // never had.
    if (!service_->try_enter()) {
        channel.send_text(error("Voice service busy", false));
        co_await channel.close(http::kCloseTryAgainLater);
        co_return;
    }
    // Frees the slot on every way out, exceptions included. Declared before the dictation, it is
    // destroyed after it, so a recogniser still held is gone before another session can enter.
    struct Slot {
        VoiceService& service;
        ~Slot() { service.leave(); }
    } slot{*service_};

    Dictation dictation(*service_, channel);
    for (;;) {
        boost::system::error_code ec;
        std::optional<http::WebSocketMessage> msg = co_await channel.read(ec);
        if (!msg) break;
        // No abandon() is needed here: by now the recogniser was either given back by finish() or
        // never obtained.
        if (!co_await dictation.on_message(*msg)) co_return;
    }
    dictation.abandon();
}

}  // namespace orvi::voice
