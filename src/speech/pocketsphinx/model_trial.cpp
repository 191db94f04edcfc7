#include "speech/pocketsphinx/model_trial.h"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "speech/pocketsphinx/decoder.h"

namespace velmora {
namespace {

// Every acoustic model has the silence phone; a word made of it needs
// nothing else from the model.
constexpr std::string_view kSilenceDictionary = "velmora-trial SIL\n";
constexpr const char* kSilenceGrammar =
    "#JSGF V1.0;\ngrammar trial;\npublic <trial> = velmora-trial;\n";

void writeLine(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  for (size_t at = 0; at < text.size();) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(1);
    at += static_cast<size_t>(n);
  }
}

// The dictionary with one silent word, as a path the library can open.
std::string silenceDictionary() {
  int fd = ::memfd_create("velmora-trial.dict", 0);
  if (fd < 0 || ::write(fd, kSilenceDictionary.data(), kSilenceDictionary.size()) !=
                    static_cast<ssize_t>(kSilenceDictionary.size())) {
    return "";
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

ps_decoder_t* load(const std::string& acousticModel, const std::string& dictionary) {
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel.c_str(),
                                 "-dict", dictionary.c_str(), nullptr);
  if (!config) return nullptr;
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);
  return decoder;
}

// Half a second of quiet noise through the current search: every frame
// goes through the acoustic model's scoring.
bool decodeNoise(ps_decoder_t* decoder) {
  std::vector<int16_t> noise(8000);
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

int tryModel(const std::vector<std::string>& arguments) {
  if (arguments.size() != 5 || arguments[1] != kModelTrialCommand) return 2;
  const std::string& acousticModel = arguments[2];
  const std::string& languageModel = arguments[3];
  const std::string& dictionary = arguments[4];
  // Nobody reads a verdict once the process that asked for it has gone.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::alarm(kModelTrialSeconds);
  err_set_logfp(nullptr);

  writeLine(kStageAcousticModel);
  std::string silence = silenceDictionary();
  ps_decoder_t* decoder = silence.empty() ? nullptr : load(acousticModel, silence);
  if (!decoder || ps_set_jsgf_string(decoder, "trial", kSilenceGrammar) != 0 ||
      ps_set_search(decoder, "trial") != 0 || !decodeNoise(decoder)) {
    return 1;
  }
  ps_free(decoder);

  writeLine(kStageDictionary);
  decoder = load(acousticModel, dictionary);
  if (!decoder) return 1;

  writeLine(kStageLanguageModel);
  if (ps_set_lm_file(decoder, "trial", languageModel.c_str()) != 0 ||
      ps_set_search(decoder, "trial") != 0 || !decodeNoise(decoder)) {
    return 1;
  }

  writeLine(kStageWords);
  bool speaks = false;
  for (const std::string& word : languageModelWords(decoder)) {
    if (word == "<s>" || word == "</s>") continue;
    if (char* phones = ps_lookup_word(decoder, word.c_str())) {
      std::free(phones);
      speaks = true;
      break;
    }
  }
  if (!speaks) return 1;
  writeLine(kTrialUsable);
  return 0;
}

}  // namespace velmora
