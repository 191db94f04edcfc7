#include "speech/pocketsphinx/stream_end.h"

#include <string>

#include "speech/pocketsphinx/exit_guard.h"
#include "system/threads.h"

namespace velmora {

std::optional<StreamEnd> endStream(const std::shared_ptr<StreamDecoder>& live,
                                   std::optional<WaitBudget> budget,
                                   const StreamDecoder::Listener& listener) {
  auto asLeft = [&live] {
    return StreamEnd{live->decoder().cepstralMean(), live->speechSeconds()};
  };
  std::optional<std::string> firstPass = live->openWords();
  if (!budget || !firstPass) {
    if (!live->finish(listener)) return std::nullopt;
    return asLeft();
  }
  // Taken now: a pass that runs late still changes the mean.
  StreamEnd before = asLeft();
  struct Pass {
    bool ok = false;
    std::string words;
  };
  auto pass = std::make_shared<Pass>();
  const bool inTime = runWithin(*budget, [live, pass] {
    // An exit() in the library here only stops this thread: the first
    // pass's words stand.
    ExitGuard guard([] {});
    StreamDecoder::Listener keep;
    keep.utteranceEnd = [&pass](const std::string& words) { pass->words = words; };
    pass->ok = live->finish(keep);
  });
  if (!inTime) {
    listener.utteranceEnd(*firstPass);
    return before;
  }
  if (!pass->ok) return std::nullopt;
  listener.utteranceEnd(pass->words);
  return asLeft();
}

}  // namespace velmora
