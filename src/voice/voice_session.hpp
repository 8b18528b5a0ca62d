// One dictation session: the messages of /ws/voice in both directions.
//
// Client to service: {"type":"start","context","mode"}, {"type":"config",
// "style"} (also while recording), binary audio (16 kHz mono signed 16-bit
// little-endian, any even length), {"type":"stop"}. Service to client:
// {"type":"status","state","message"} ("recording" after start,
// "processing" while the last utterance is finished, "idle" before the
// close), {"type":"transcription","text","is_final"}, {"type":"error",
// "message","recoverable"}. After "stop" the current utterance is finished
// and its final result sent before "idle" and the close, so the last words
// spoken are not lost.
#pragma once

#include <memory>

#include "http/websocket.hpp"

namespace orvi::voice {

class VoiceService;

class VoiceSession final : public http::WebSocketHandler {
public:
    explicit VoiceSession(std::shared_ptr<VoiceService> service) : service_(std::move(service)) {}
    boost::asio::awaitable<void> run(http::WebSocketChannel& channel) override;

private:
    std::shared_ptr<VoiceService> service_;
};

}  // namespace orvi::voice
