#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "speech/pocketsphinx/stream_decoder.h"
#include "system/wait_budget.h"

namespace velmora {

// What a decoded stream leaves for the next run.
struct StreamEnd {
  std::vector<float> cepstralMean;
  double speechSeconds = 0;
};

// Ends `live`'s stream, reporting its last utterance to `listener` on this
// thread; nothing when the library failed.
//
// The search reads the last utterance again at its end, and that second
// pass takes longer the longer the utterance: a third of a second after
// 15 s of speech, more on a busy machine. With a `budget`, the pass runs on
// a thread of its own, and once the budget is spent the first pass's words
// stand; the decoder then stays with that thread, which frees it when the
// pass is done.
std::optional<StreamEnd> endStream(const std::shared_ptr<StreamDecoder>& live,
                                   std::optional<WaitBudget> budget,
                                   const StreamDecoder::Listener& listener);

}  // namespace velmora
