// The speech engine behind the voice service, in two small interfaces, so
// that another engine can stand in without the protocol code changing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace orvi::voice {

// Audio is 16,000 samples per second, mono, signed 16-bit.
inline constexpr int kSampleRate = 16000;

struct Hypothesis {
    std::string words;  // lower case, separated by single spaces
    bool is_final = false;
};

// One stream of speech, used by one session at a time, on a voice worker
// (decoding is CPU work). Utterances are found by the engine's own
// voice-activity detection: each one ends after a pause and yields one final
// hypothesis; partial ones may come while it is under way.
class Recogniser {
public:
    virtual ~Recogniser() = default;
    // Decodes the samples, appending what they settled to `out`.
    virtual void feed(std::span<const std::int16_t> samples, std::vector<Hypothesis>& out) = 0;
    // Ends the utterance under way, if any, appending its final hypothesis
    // (none when it held no words). The recogniser is then ready for a new
    // stream.
    virtual void finish(std::vector<Hypothesis>& out) = 0;
};

// Makes recognisers. make() may take a while (a model to load): it is
// called on a voice worker, possibly on several at once.
class Engine {
public:
    virtual ~Engine() = default;
    virtual std::unique_ptr<Recogniser> make() = 0;
};

}  // namespace orvi::voice
