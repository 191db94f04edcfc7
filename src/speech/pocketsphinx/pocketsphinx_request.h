#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "system/main_loop.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/speech.h"
#include "speech/pocketsphinx/stream_decoder.h"

namespace velmora {

// One stream of audio recognised by PocketSphinx.
//
// append() only mixes to mono and queues, so the capture thread never
// waits on recognition. The recognition thread, started (and loading the
// model) as soon as the request exists, resamples to the model's 16 kHz,
// decodes live, and posts results to the main loop. Live decoding
// normalises the cepstrum with a running estimate, poor at the start of a
// stream, so a second thread decodes each finished utterance again as a
// whole, with its own normalisation, and that text replaces the live one:
// the same accuracy as decoding the recording in one piece, without ever
// holding up the live hypotheses. endAudio() drains the queue and ends the
// task with one final result.
class PocketSphinxRequest final : public RecognitionRequest,
                                  public std::enable_shared_from_this<PocketSphinxRequest> {
 public:
  static std::shared_ptr<PocketSphinxRequest> create(MainLoop& loop, SpeechModel model,
                                                     RecognitionSettings settings);

  void append(const AudioBuffer& buffer) override;
  void endAudio() override;
  void start(ReportHandler handler) override;

 private:
  struct Chunk {
    double sampleRate;
    std::vector<float> mono;
  };
  struct Job {
    size_t index;
    Utterance utterance;
  };
  struct Revision {
    size_t index;
    std::string words;
  };

  PocketSphinxRequest(MainLoop& loop, SpeechModel model, RecognitionSettings settings);
  void recognize();
  void redecode();
  void deliver(RecognitionReport report);
  void deliver(const std::vector<RecognitionResult>& results);

  MainLoop& loop_;
  const SpeechModel model_;
  const RecognitionSettings settings_;

  std::mutex mutex_;
  std::condition_variable wake_;      // the recognition thread
  std::condition_variable jobReady_;  // the thread that decodes again
  std::deque<Chunk> queue_;
  std::deque<Job> jobs_;
  std::deque<Revision> revisions_;
  bool ended_ = false;
  bool liveLoaded_ = false;  // the live decoder has been made (or failed)
  bool finished_ = false;  // the final result is out; nothing more to decode
  ReportHandler handler_;
};

}  // namespace velmora
