#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <mutex>
#include <vector>

#include "speech/pocketsphinx/decoder.h"
#include "speech/pocketsphinx/model_check.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/speech.h"
#include "system/main_loop.h"

namespace velmora {

// One stream of audio recognised by PocketSphinx, with one live decoder.
//
// append() only mixes to mono and queues, so the capture thread never
// waits on recognition. The recognition thread, started as soon as the
// request exists, has the model tried in a child process unless an earlier
// trial of the same files found it usable, loads it, resamples to its 16 kHz,
// decodes, and posts results to the main loop. endAudio() has it decode
// what is still queued and end with one final result.
//
// The decoder starts from the cepstral mean that the last run on the same
// model and input learned, and the mean it learns is kept for the next run
// when this one heard enough speech.
class PocketSphinxRequest final : public RecognitionRequest {
 public:
  static std::shared_ptr<PocketSphinxRequest> create(MainLoop& loop, SpeechModel model,
                                                     ModelCheck check,
                                                     RecognitionSettings settings);

  void append(const AudioBuffer& buffer) override;
  void endAudio() override;
  void start(ReportHandler handler) override;
  double undecodedSeconds() override;
  std::optional<RecognitionError> modelError() override;

 private:
  struct Chunk {
    double sampleRate;
    std::vector<float> mono;
    double seconds() const { return static_cast<double>(mono.size()) / sampleRate; }
  };

  PocketSphinxRequest(MainLoop& loop, SpeechModel model, ModelCheck check,
                      RecognitionSettings settings);
  std::unique_ptr<Decoder> load();
  void recognize();
  void deliver(RecognitionReport report);
  void deliver(const std::vector<RecognitionResult>& results);

  MainLoop& loop_;
  const SpeechModel model_;
  const ModelCheck check_;
  const RecognitionSettings settings_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Chunk> queue_;
  bool ended_ = false;
  double undecoded_ = 0;  // seconds appended and not decoded yet
  std::optional<RecognitionError> modelError_;  // until the model is loaded
  ReportHandler handler_;
};

}  // namespace velmora
