#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "audio/speech_front_end.h"
#include "speech/engine_loader.h"
#include "speech/second_pass.h"
#include "speech/speech.h"
#include "speech/task_text.h"
#include "speech/utterance_decoder.h"
#include "system/main_loop.h"
#include "system/wait_budget.h"

namespace velmora {

// One stream of audio recognised by one engine's live decoder, whatever
// the engine.
//
// append() only mixes to mono and queues, so the capture thread never
// waits on recognition. The recognition thread, started as soon as the
// request exists, loads the engine's model (see EngineLoader), resamples to
// 16 kHz, passes the audio through the speech front end, decodes, and posts
// results to the main loop. At each utterance's end the engine may read it
// again (SecondPass) within the settings' budget; past that, the first
// reading's words stand. endAudio() has it decode what is still queued and
// end with one final result, after which what the engine learned is kept.
class StreamingRequest final : public RecognitionRequest,
                               public std::enable_shared_from_this<StreamingRequest> {
 public:
  static std::shared_ptr<StreamingRequest> create(MainLoop& loop,
                                                  std::unique_ptr<EngineLoader> loader,
                                                  RecognitionSettings settings);
  ~StreamingRequest() override;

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

  // What a decoded stream leaves for the next run.
  struct StreamEnd {
    UtteranceDecoder::Lesson lesson;
  };

  StreamingRequest(MainLoop& loop, std::unique_ptr<EngineLoader> loader,
                   RecognitionSettings settings);
  void recognize();
  // Decodes chunks as they come, through `frontEnd`, until the audio
  // ends, and ends the stream; what it leaves, or the error that stopped
  // it.
  std::variant<StreamEnd, RecognitionError> decodeStream(
      const std::shared_ptr<UtteranceDecoder>& live, TaskText& text, SpeechFrontEnd& frontEnd);
  // Ends the stream, reporting its last utterance to `listener`; nothing
  // when the engine failed. With a `budget`, the last utterance is read
  // again on a thread of its own, and once the budget is spent the first
  // reading's words stand.
  std::optional<StreamEnd> endStream(const std::shared_ptr<UtteranceDecoder>& live,
                                     std::optional<WaitBudget> budget,
                                     const UtteranceDecoder::Listener& listener);
  // Ends the utterance that the voice detector has just ended in `live`.
  // With a budget to reread in, its second pass runs on a thread of its
  // own, and a stop that comes meanwhile need not wait for it: when
  // nothing is said after the utterance, it is the stream's last, and its
  // pass gets the budget, as the last one does at the end (endStream).
  // `takeRest` converts the rest of the stream and gives what follows the
  // utterance. The stream's end when the utterance was its last and the
  // pass ran late; nothing when decoding goes on.
  using UtteranceEnd = std::variant<std::monostate, StreamEnd, RecognitionError>;
  UtteranceEnd endUtterance(const std::shared_ptr<UtteranceDecoder>& live,
                            const UtteranceDecoder::Listener& listener,
                            const std::function<std::span<const int16_t>()>& takeRest);
  // The next queued chunk; nothing once the audio has ended and the queue
  // is empty.
  std::optional<Chunk> nextChunk();
  // What is left now of the settings' budget for the last reread, with
  // mutex_ held.
  std::optional<WaitBudget> rereadLeft() const;
  // Whether a chunk, or the end of the audio, waits to be taken.
  bool audioWaiting();
  void waitForHandler();
  // How results are written, as the settings ask.
  TaskText taskText(const std::shared_ptr<const WrittenText::ListedWords>& listed) const;
  // Reports an error after which nothing more can be recognised.
  void failForGood(const RecognitionError& error);
  void deliver(RecognitionReport report);
  void deliver(const std::vector<RecognitionResult>& results);

  MainLoop& loop_;
  const std::unique_ptr<EngineLoader> loader_;  // the recognition thread's alone
  const RecognitionSettings settings_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Chunk> queue_;
  std::optional<std::chrono::steady_clock::time_point> ended_;  // when the audio ended
  double undecoded_ = 0;                        // seconds appended and not decoded yet
  std::optional<RecognitionError> modelError_;  // until the model is loaded
  ReportHandler handler_;
  bool noThread_ = false;             // the recognition thread could not be started
  std::shared_ptr<SecondPass> pass_;  // the second reading under way, if any
  // The engine's own budget for the last reading, once it is loaded.
  std::optional<WaitBudget> engineWait_;
  // Goes out with the next utterance's end: the recognition thread's.
  std::string notice_;
};

}  // namespace velmora
