#include "voice/pocketsphinx_engine.hpp"

#include <err.h>
#include <pocketsphinx.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace orvi::voice {

namespace {

// Frames are 10 ms: an utterance ends after 0.6 s without speech.
constexpr const char* kPauseFrames = "60";
// Audio is decoded in pieces of 100 ms, so the end of an utterance is seen
// within that much of the pause, whatever size the client's messages are.
constexpr std::size_t kPieceSamples = kSampleRate / 10;

// "word(2)" is the dictionary's second pronunciation; "<sil>", "[noise]"
// and the like are fillers.
std::string clean_words(const char* hyp) {
    std::string out;
    if (hyp == nullptr) return out;
    std::string_view rest(hyp);
    while (!rest.empty()) {
        const auto start = rest.find_first_not_of(' ');
        if (start == rest.npos) break;
        rest.remove_prefix(start);
        const auto end = std::min(rest.find(' '), rest.size());
        std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        if (word.empty() || word.front() == '<' || word.front() == '[') continue;
        if (auto paren = word.find('('); paren != word.npos && paren > 0)
            word = word.substr(0, paren);
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

class SphinxRecogniser final : public Recogniser {
public:
    explicit SphinxRecogniser(const ModelFiles& model)
        : hmm_(model.acoustic.string()),
          lm_(model.language.string()),
          dict_(model.dictionary.string()) {
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm_.c_str(), "-lm", lm_.c_str(),
                              "-dict", dict_.c_str(), "-vad_postspeech", kPauseFrames, nullptr);
        if (config_ == nullptr) throw std::runtime_error("the voice model's settings are invalid");
        decoder_ = ps_init(config_);
        if (decoder_ == nullptr) {
            cmd_ln_free_r(config_);
            throw std::runtime_error("the voice model cannot be loaded");
        }
    }

    ~SphinxRecogniser() override {
        ps_free(decoder_);
        cmd_ln_free_r(config_);
    }

    void feed(std::span<const std::int16_t> samples, std::vector<Hypothesis>& out) override {
        while (!samples.empty()) {
            const std::size_t n = std::min(samples.size(), kPieceSamples);
            feed_piece(samples.first(n), out);
            samples = samples.subspan(n);
        }
        if (in_speech_) {
            std::string words = clean_words(ps_get_hyp(decoder_, nullptr));
            if (!words.empty() && words != partial_) {
                partial_ = words;
                out.push_back({std::move(words), false});
            }
        }
    }

    void finish(std::vector<Hypothesis>& out) override {
        if (in_utterance_) end_utterance(out);
    }

private:
    void feed_piece(std::span<const std::int16_t> piece, std::vector<Hypothesis>& out) {
        if (!in_utterance_) {
            ps_start_utt(decoder_);
            in_utterance_ = true;
        }
        ps_process_raw(decoder_, piece.data(), piece.size(), FALSE, FALSE);
        const bool speech = ps_get_in_speech(decoder_) != 0;
        if (speech) in_speech_ = true;
        // The detector has seen the pause after speech: the utterance is over.
        if (!speech && in_speech_) end_utterance(out);
    }

    void end_utterance(std::vector<Hypothesis>& out) {
        ps_end_utt(decoder_);
        in_utterance_ = false;
        in_speech_ = false;
        partial_.clear();
        std::string words = clean_words(ps_get_hyp(decoder_, nullptr));
        if (!words.empty()) out.push_back({std::move(words), true});
    }

    // Kept as long as the decoder: its settings may refer to them.
    const std::string hmm_, lm_, dict_;
    cmd_ln_t* config_ = nullptr;
    ps_decoder_t* decoder_ = nullptr;
    bool in_utterance_ = false;
    bool in_speech_ = false;
    std::string partial_;
};

class SphinxEngine final : public Engine {
public:
    explicit SphinxEngine(ModelFiles model) : model_(std::move(model)) {
        // The library logs through one process-wide stream; "-logfn" would
        // make every new decoder close the stream the others write to.
        static std::once_flag quiet;
        std::call_once(quiet, [] { err_set_logfp(nullptr); });
    }

    std::unique_ptr<Recogniser> make() override {
        // Loading touches the library's process-wide state (the log, the
        // settings parser): one decoder is made at a time. Decoding itself
        // keeps to each decoder's own state and runs in parallel.
        static std::mutex loading;
        std::lock_guard lock(loading);
        return std::make_unique<SphinxRecogniser>(model_);
    }

private:
    const ModelFiles model_;
};

// The first entry of `dir` whose name ends in one of `suffixes`, in that
// order of preference.
std::optional<std::filesystem::path> find_by_suffix(
    const std::filesystem::path& dir, std::initializer_list<std::string_view> suffixes,
    bool want_dir) {
    std::error_code ec;
    for (std::string_view suffix : suffixes) {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(suffix) && e.is_directory(ec) == want_dir) found.push_back(e.path());
        }
        std::sort(found.begin(), found.end());
        if (!found.empty()) return found.front();
    }
    return std::nullopt;
}

}  // namespace

std::optional<ModelFiles> model_files(const std::filesystem::path& dir, std::string& why) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        why = "'" + dir.string() + "' is not a directory";
        return std::nullopt;
    }
    ModelFiles files;
    // The acoustic model: the folder that holds "mdef".
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        if (e.is_directory(ec) && std::filesystem::exists(e.path() / "mdef", ec))
            files.acoustic = e.path();
    if (std::filesystem::exists(dir / "mdef", ec)) files.acoustic = dir;
    auto lm = find_by_suffix(dir, {".lm.bin", ".lm.DMP", ".lm"}, false);
    // "-phone.lm.bin" is a phone model, not one of words.
    if (lm && lm->filename().string().ends_with("-phone.lm.bin")) {
        lm.reset();
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            if (name.ends_with(".lm.bin") && !name.ends_with("-phone.lm.bin")) lm = e.path();
        }
    }
    auto dict = find_by_suffix(dir, {".dict", ".dic"}, false);
    if (files.acoustic.empty())
        why = "no acoustic model (a folder with 'mdef') in '";
    else if (!lm)
        why = "no language model (*.lm.bin, *.lm.DMP, *.lm) in '";
    else if (!dict)
        why = "no dictionary (*.dict, *.dic) in '";
    if (!why.empty()) {
        why += dir.string() + "'";
        return std::nullopt;
    }
    files.language = *lm;
    files.dictionary = *dict;
    return files;
}

std::shared_ptr<Engine> make_pocketsphinx_engine(ModelFiles model) {
    return std::make_shared<SphinxEngine>(std::move(model));
}

}  // namespace orvi::voice
