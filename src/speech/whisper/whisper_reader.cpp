#include "speech/whisper/whisper_reader.h"

#include <sched.h>

#include <algorithm>
#include <vector>

#include "neural/matrix.h"

namespace velmora::whisper {

std::optional<std::string> WhisperReader::read(std::span<const int16_t> utterance,
                                               const std::string& context, std::stop_token cancel) {
  std::vector<float> samples(utterance.size());
  std::transform(utterance.begin(), utterance.end(), samples.begin(),
                 [](int16_t s) { return static_cast<float>(s) / 32768.0f; });
  TranscribeOptions options;
  options.language = language_;
  options.realFramesOnly = true;
  options.strictSilence = true;
  options.context =
      glossary_.empty() ? context : glossary_ + (context.empty() ? "" : " " + context);
  options.cancelled = [cancel] { return cancel.stop_requested(); };
  return transcribe(*model_, samples, options);
}

void WhisperReader::hurry() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  neural::setMatrixThreads(std::min(usable, 2));
}

}  // namespace velmora::whisper
