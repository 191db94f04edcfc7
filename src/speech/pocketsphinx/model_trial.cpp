#include "speech/pocketsphinx/model_trial.h"

#include <pocketsphinx.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/memory_file.h"
#include "system/file_io.h"

namespace velmora {
namespace {

constexpr std::string_view kStageNames[] = {"acoustic-model", "dictionary", "language-model",
                                            "words"};

// Every acoustic model has the silence phone; a word made of it needs
// nothing else from the model.
constexpr std::string_view kSilenceDictionary = "velmora-trial SIL\n";
constexpr const char* kSilenceGrammar =
    "#JSGF V1.0;\ngrammar trial;\npublic <trial> = velmora-trial;\n";

void writeLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  if (!writeAll(STDOUT_FILENO, text)) std::_Exit(1);
}

void begin(TrialStage stage) { writeLine(stageName(stage)); }

// Half a second of quiet noise through the current search: every frame
// goes through the acoustic model's scoring.
bool decodeNoise(ps_decoder_t* decoder) {
  std::vector<int16_t> noise(kModelSampleRate / 2);
  uint32_t state = 1;
  for (int16_t& sample : noise) {
    state = state * 1103515245u + 12345u;
    sample = static_cast<int16_t>(static_cast<int>((state >> 16) % 2001) - 1000);
  }
  return ps_start_utt(decoder) == 0 &&
         ps_process_raw(decoder, noise.data(), noise.size(), FALSE, TRUE) >= 0 &&
         ps_end_utt(decoder) == 0;
}

bool canSayAWord(const Decoder& decoder) {
  for (const std::string& word : decoder.languageModelWords()) {
    if (word == "<s>" || word == "</s>") continue;
    if (char* phones = ps_lookup_word(decoder.get(), word.c_str())) {
      std::free(phones);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string_view stageName(TrialStage stage) { return kStageNames[static_cast<int>(stage)]; }

std::optional<TrialStage> stageNamed(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (kStageNames[i] == name) return static_cast<TrialStage>(i);
  }
  return std::nullopt;
}

int tryModel(const std::vector<std::string>& arguments) {
  if (arguments.size() != 5 || arguments[1] != kModelTrialCommand) return 2;
  const std::string& acousticModel = arguments[2];
  const std::string& languageModel = arguments[3];
  const std::string& dictionary = arguments[4];
  // Nobody reads a verdict once the process that asked for it has gone.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(kModelTrialSeconds);

  begin(TrialStage::acousticModel);
  std::optional<MemoryFile> silence = MemoryFile::holding(kSilenceDictionary);
  if (!silence) return 1;
  std::unique_ptr<Decoder> decoder =
      Decoder::create({acousticModel, silence->path(), std::nullopt});
  if (!decoder || ps_set_jsgf_string(decoder->get(), "trial", kSilenceGrammar) != 0 ||
      ps_set_search(decoder->get(), "trial") != 0 || !decodeNoise(decoder->get())) {
    return 1;
  }
  decoder.reset();

  begin(TrialStage::dictionary);
  decoder = Decoder::create({acousticModel, dictionary, std::nullopt});
  if (!decoder) return 1;

  begin(TrialStage::languageModel);
  if (ps_set_lm_file(decoder->get(), "trial", languageModel.c_str()) != 0 ||
      ps_set_search(decoder->get(), "trial") != 0 || !decodeNoise(decoder->get())) {
    return 1;
  }

  begin(TrialStage::words);
  if (!canSayAWord(*decoder)) return 1;
  writeLine(kTrialUsable);
  return 0;
}

}  // namespace velmora
