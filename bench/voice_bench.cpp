// Dictation figures on the in-process server with the real engine: session
// start, real-time factor, end of speech to final result, streams at once
// in real time, memory per session. See bench/README.md.
//
//   voice_bench [STREAMS]   STREAMS: the real-time streams run at once
//                           (default 8)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/app_state.hpp"
#include "support/in_process_server.hpp"
#include "support/voice_client.hpp"
#include "voice/pocketsphinx_engine.hpp"
#include "voice/voice_service.hpp"

using namespace orvi;
using namespace orvi::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBlock = 4096;  // samples per message, as the pages send
constexpr double kBlockSeconds = kBlock / 16000.0;

double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

long rss_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return 0;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The sample after the last one of speech (loud enough to count).
std::size_t speech_end(const std::vector<std::int16_t>& s) {
    std::size_t end = s.size();
    while (end > 0 && std::abs(s[end - 1]) < 1000) --end;
    return end;
}

std::unique_ptr<VoiceClient> open_session(std::uint16_t port) {
    int status = 0;
    auto c = VoiceClient::connect(port, {}, status);
    if (!c) {
        std::fprintf(stderr, "upgrade refused: %d\n", status);
        std::exit(1);
    }
    return c;
}

// One stream paced as a microphone delivers it: a block every 256 ms, fed to
// a recogniser of the engine on a thread of its own (the session does the
// same on a voice worker; loopback adds well under a millisecond). The time
// from the end of speech (when the block holding it was fed) to the final
// result, in ms; negative when none came.
double paced_final_latency(voice::Engine& engine, const std::vector<std::int16_t>& speech) {
    auto r = engine.make();
    std::vector<std::int16_t> audio = speech;
    const auto pause = pause_samples(2.0);
    audio.insert(audio.end(), pause.begin(), pause.end());
    const std::size_t end = speech_end(speech);
    Clock::time_point spoken_end{};
    double latency = -1;
    std::vector<voice::Hypothesis> out;
    const auto t0 = Clock::now();
    for (std::size_t i = 0, n = 0; i < audio.size(); i += kBlock, ++n) {
        std::this_thread::sleep_until(
            t0 + std::chrono::microseconds(static_cast<long>(n * kBlockSeconds * 1e6)));
        const std::size_t len = std::min(kBlock, audio.size() - i);
        if (i <= end && end <= i + len) spoken_end = Clock::now();
        out.clear();
        r->feed(std::span(audio).subspan(i, len), out);
        for (const auto& h : out)
            if (h.is_final && latency < 0) latency = ms(Clock::now() - spoken_end);
    }
    return latency;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t streams = argc > 1 ? std::stoul(argv[1]) : 8;
    std::string why;
    auto files = voice::model_files(voice::kDefaultModelDir, why);
    if (!files) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    const long rss_before = rss_kib();
    voice::VoiceLimits limits;
    limits.max_sessions = std::max<std::size_t>(streams, voice::default_max_sessions());
    auto service =
        std::make_shared<voice::VoiceService>(voice::make_pocketsphinx_engine(*files), limits);
    auto t_load = Clock::now();
    service->prepare();
    while (service->ready_count() < limits.ready)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double load_ms = ms(Clock::now() - t_load);
    const long rss_ready = rss_kib();

    auto state = std::make_shared<app::AppState>();
    state->dav_guest = true;
    state->voice = service;
    InProcessServer server(state, &service->workers());
    const auto port = server.port();

    // Session start: connect, "start", until "recording" comes back.
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
        while (service->ready_count() < limits.ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto t0 = Clock::now();
        auto c = open_session(port);
        c->start();
        c->read_until([](const VoiceEvent& e) { return e.type == "status"; });
        starts.push_back(ms(Clock::now() - t0));
        c->stop();
        c->read_to_close();
    }

    // Real-time factor: the librivox sentences as fast as they go in.
    std::vector<std::vector<std::int16_t>> sentences;
    std::ifstream ids(kSpeechData / "librivox" / "fileids");
    for (std::string id; std::getline(ids, id);)
        sentences.push_back(read_speech(kSpeechData / "librivox" / (id + ".wav")));
    double audio_seconds = 0;
    const double cpu0 = cpu_seconds();
    const auto wall0 = Clock::now();
    for (const auto& s : sentences) {
        auto c = open_session(port);
        c->start();
        c->send_audio(s);
        c->stop();
        c->read_to_close();
        audio_seconds += s.size() / 16000.0;
    }
    const double rtf_cpu = (cpu_seconds() - cpu0) / audio_seconds;
    const double rtf_wall = ms(Clock::now() - wall0) / 1000 / audio_seconds;

    // End of speech to the final result, one paced stream, five times.
    const auto go = read_speech(kGoForward);
    std::vector<double> latencies;
    auto engine = voice::make_pocketsphinx_engine(*files);
    for (int i = 0; i < 5; ++i) latencies.push_back(paced_final_latency(*engine, go));

    // Streams at once, each paced in real time.
    std::vector<double> together(streams, -1);
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < streams; ++i)
            threads.emplace_back([&, i] { together[i] = paced_final_latency(*engine, go); });
        for (auto& t : threads) t.join();
    }

    // Memory: sessions open at once, each holding its decoder.
    long rss_peak = 0;
    {
        const long rss_idle = rss_kib();
        std::vector<std::unique_ptr<VoiceClient>> open;
        for (std::size_t i = 0; i < streams; ++i) {
            open.push_back(open_session(port));
            open.back()->start();
            open.back()->read_until([](const VoiceEvent& e) { return e.type == "status"; });
        }
        rss_peak = rss_kib() - rss_idle + rss_ready;
        for (auto& c : open) {
            c->stop();
            c->read_to_close();
        }
    }
    const double worst = *std::max_element(together.begin(), together.end());
    const bool all_final =
        std::none_of(together.begin(), together.end(), [](double v) { return v < 0; });

    std::printf(
        "model load, %zu ready decoders: %.0f ms; RSS %ld -> %ld KiB (%.1f MiB per decoder)\n",
        limits.ready, load_ms, rss_before, rss_ready,
        (rss_ready - rss_before) / 1024.0 / limits.ready);
    std::printf("session start (connect to \"recording\"), median of 10: %.1f ms, max %.1f ms\n",
                median(starts), *std::max_element(starts.begin(), starts.end()));
    std::printf(
        "real-time factor, one stream, %.1f s of audio: %.3f CPU s per audio s (%.3f wall)\n",
        audio_seconds, rtf_cpu, rtf_wall);
    std::printf("end of speech to final, paced stream, median of 5: %.0f ms (max %.0f)\n",
                median(latencies), *std::max_element(latencies.begin(), latencies.end()));
    std::printf("%zu paced streams at once: all final %s, worst end of speech to final %.0f ms\n",
                streams, all_final ? "yes" : "NO", worst);
    std::printf(
        "memory with %zu sessions open: RSS %ld KiB, %.1f MiB per session over the ready state\n",
        streams, rss_peak, (rss_peak - rss_ready) / 1024.0 / streams);
    return 0;
}
