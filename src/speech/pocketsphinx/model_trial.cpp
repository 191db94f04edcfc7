#include "speech/pocketsphinx/model_trial.h"

#include <fcntl.h>
#include <pocketsphinx.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "speech/model_trials.h"
#include "speech/pocketsphinx/declared_sizes.h"
#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/sphinx_model.h"
#include "system/file_io.h"
#include "system/memory_file.h"

namespace velmora::sphinx {
namespace {

constexpr std::string_view kStageNames[] = {"acoustic-model", "dictionary", "language-model",
                                            "words"};

// Every acoustic model has the silence phone; a word made of it needs
// nothing else from the model.
constexpr std::string_view kSilenceDictionary = "velmora-trial SIL\n";
constexpr const char* kSilenceGrammar =
    "#JSGF V1.0;\ngrammar trial;\npublic <trial> = velmora-trial;\n";

bool begin(TrialStage stage, const std::vector<std::string>& files) {
  return announceStage(stageName(stage), files);
}

// Half a second of quiet noise through the current search: every frame
// goes through the acoustic model's scoring.
bool decodeNoise(ps_decoder_t* decoder) {
  std::vector<int16_t> noise(kSpeechSampleRate / 2);
  uint32_t state = 1;
  for (int16_t& sample : noise) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<int16_t>(static_cast<int>((state >> 16) % 2001) - 1000);
  }
  return ps_start_utt(decoder) == 0 &&
         ps_process_raw(decoder, noise.data(), noise.size(), FALSE, TRUE) >= 0 &&
         ps_end_utt(decoder) == 0;
}

}  // namespace

int tryModel(const SphinxModel& model) {
  const std::string& acousticModel = model.acousticModel;
  const std::string& languageModel = model.languageModel;
  const std::string& dictionary = model.dictionary;
  if (!begin(TrialStage::acousticModel, model.acousticFiles())) return kTrialUnreadable;
  for (const auto& file : model.acousticFiles()) {
    if (!declaredSizeHolds(file)) return kTrialFailed;
  }
  std::optional<MemoryFile> silence = MemoryFile::holding(kSilenceDictionary);
  if (!silence) return kTrialFailed;
  std::unique_ptr<Decoder> decoder =
      Decoder::create({acousticModel, silence->path(), std::nullopt});
  if (!decoder || ps_set_jsgf_string(decoder->get(), "trial", kSilenceGrammar) != 0 ||
      ps_set_search(decoder->get(), "trial") != 0 || !decodeNoise(decoder->get())) {
    return kTrialFailed;
  }
  decoder.reset();

  if (!begin(TrialStage::dictionary, {dictionary})) return kTrialUnreadable;
  decoder = Decoder::create({acousticModel, dictionary, std::nullopt});
  if (!decoder) return kTrialFailed;

  if (!begin(TrialStage::languageModel, {languageModel})) return kTrialUnreadable;
  if (!declaredSizeHolds(languageModel) ||
      ps_set_lm_file(decoder->get(), "trial", languageModel.c_str()) != 0 ||
      ps_set_search(decoder->get(), "trial") != 0 || !decodeNoise(decoder->get())) {
    return kTrialFailed;
  }

  if (!begin(TrialStage::words, {})) return kTrialUnreadable;
  if (!decoder->canSayAWord()) return kTrialFailed;
  announceStage(kTrialUsable);
  return kTrialPassed;
}

std::string_view stageName(TrialStage stage) { return kStageNames[static_cast<int>(stage)]; }

std::optional<TrialStage> stageNamed(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (kStageNames[i] == name) return static_cast<TrialStage>(i);
  }
  return std::nullopt;
}

}  // namespace velmora::sphinx
