#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/main_loop.h"
#include "platform/model_locator.h"
#include "platform/speech.h"

namespace velmora {

// One stream of audio decoded by PocketSphinx on a recognition thread of
// its own, which starts (and loads the model) as soon as the request
// exists. append() only mixes to mono and queues, so the capture thread
// never waits on decoding; the recognition thread resamples to the model's
// 16 kHz, decodes, and posts results to the main loop. Voice activity
// detection ends utterances; endAudio() drains the queue and ends the task
// with one final result.
class PocketSphinxRequest final : public RecognitionRequest,
                                  public std::enable_shared_from_this<PocketSphinxRequest> {
 public:
  static std::shared_ptr<PocketSphinxRequest> create(MainLoop& loop, SpeechModel model);

  void append(const AudioBuffer& buffer) override;
  void endAudio() override;

  // Starts delivering results to `handler`; audio queued before is decoded
  // first, none dropped.
  void start(ResultHandler handler);

 private:
  struct Chunk {
    double sampleRate;
    std::vector<float> mono;
  };

  PocketSphinxRequest(MainLoop& loop, SpeechModel model);
  void recognize();
  void deliver(std::optional<RecognitionResult> result, std::optional<RecognitionError> error);
  void deliver(const std::vector<RecognitionResult>& results);

  MainLoop& loop_;
  const SpeechModel model_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Chunk> queue_;
  bool ended_ = false;
  ResultHandler handler_;
};

}  // namespace velmora
