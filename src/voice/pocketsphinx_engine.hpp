// The recogniser built on CMU PocketSphinx (Debian's pocketsphinx-en-us
// model by default): streaming decoding with its voice-activity detection.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "voice/recogniser.hpp"

namespace orvi::voice {

// Where Debian's package puts the US English model.
inline constexpr const char* kDefaultModelDir = "/usr/share/pocketsphinx/model/en-us";

// A model directory holds the acoustic model folder, the language model and
// the dictionary, found by their usual names (see model_files()).
struct ModelFiles {
    std::filesystem::path acoustic;    // a folder with mdef, means, variances...
    std::filesystem::path language;    // *.lm.bin, *.lm or *.lm.DMP
    std::filesystem::path dictionary;  // *.dict or *.dic
};

// The files of the model in `dir`; nullopt with the reason in `why` when one
// is missing.
std::optional<ModelFiles> model_files(const std::filesystem::path& dir, std::string& why);

std::shared_ptr<Engine> make_pocketsphinx_engine(ModelFiles model);

}  // namespace orvi::voice
