// A WebSocket client of /ws/voice for the tests and benchmarks: blocking
// calls on a socket of its own, so a test reads what the server said in
// the order it said it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvi::test {

// The recordings Debian's pocketsphinx-testdata installs.
inline const std::filesystem::path kSpeechData = "/usr/share/pocketsphinx/test/data";
// "go forward ten meters", 16 kHz mono signed 16-bit little-endian.
inline const std::filesystem::path kGoForward = kSpeechData / "goforward.raw";

// The samples of a raw file, or of a 16-bit PCM WAV file's data chunk.
std::vector<std::int16_t> read_speech(const std::filesystem::path& file);
// `seconds` of faint noise, which voice-activity detection takes as a pause.
std::vector<std::int16_t> pause_samples(double seconds);
// Samples as the bytes of audio messages.
std::string to_bytes(const std::vector<std::int16_t>& samples);

// One message from the server; `closed` once the server closed (its code
// in close_code) or the connection broke.
struct VoiceEvent {
    bool closed = false;
    int close_code = 0;
    std::string type;  // "status", "transcription", "error"
    std::string state, message, text;
    bool is_final = false;
    bool recoverable = false;
    std::string raw;
};

class VoiceClient {
public:
    // Opens ws://127.0.0.1:port/ws/voice with these extra fields on the
    // upgrade. `status` receives the HTTP status when the upgrade is refused
    // (101 when accepted).
    static std::unique_ptr<VoiceClient> connect(
        std::uint16_t port, const std::vector<std::pair<std::string, std::string>>& fields,
        int& status);
    ~VoiceClient();

    void send_text(const std::string& text);
    void send_binary(const std::string& bytes);
    void start(const std::string& mode = "transcribe", const std::string& context = "");
    void stop();
    // The audio in messages of `block` bytes (8192, as the pages send).
    void send_audio(const std::vector<std::int16_t>& samples, std::size_t block = 8192);
    void ping();
    // One text message sent as frames of at most `fragment` bytes.
    void send_fragmented_text(const std::string& text, std::size_t fragment);

    // The next message (or the close).
    VoiceEvent next();
    // Messages up to and including the first one `until` accepts, or the close.
    template <typename Pred>
    std::vector<VoiceEvent> read_until(Pred until) {
        std::vector<VoiceEvent> events;
        for (;;) {
            events.push_back(next());
            if (events.back().closed || until(events.back())) return events;
        }
    }
    // Everything until the server closes.
    std::vector<VoiceEvent> read_to_close() {
        return read_until([](const VoiceEvent&) { return false; });
    }
    // Drops the connection without a close frame.
    void vanish();

    struct Impl;

private:
    explicit VoiceClient(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The final results' texts, joined with spaces.
std::string finals_of(const std::vector<VoiceEvent>& events);

// Word error rate of `heard` against `said` (words separated by spaces).
double word_error_rate(const std::string& said, const std::string& heard);

}  // namespace orvi::test
