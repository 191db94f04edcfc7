#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "system/wait_budget.h"

namespace velmora {

// The rate that every engine reads; audio is resampled to it.
inline constexpr int kSpeechSampleRate = 16000;

// Audio is handed to a decoder 20 ms at a time, and the decoder is asked
// after each step whether an utterance has ended and whether its
// hypothesis has changed, so both are seen at most a step after their
// audio, however much is queued at once.
inline constexpr size_t kStepSamples = kSpeechSampleRate / 50;

// What one engine does for the streaming pipeline (StreamingRequest): live
// decoding of 16 kHz mono samples, split into utterances by the engine's
// own judge of where speech ends. The pipeline owns the audio, the threads
// and the results; the engine only hears and says what it heard.
//
// One thread at a time uses a decoder: the pipeline's recognition thread,
// or, for the second reading of an utterance (endUtterance, finish), a
// thread of its own while the recognition thread calls nothing but
// speechAfterUtterance().
class UtteranceDecoder {
 public:
  struct Listener {
    // A changed hypothesis of the live utterance; may be empty (no partials).
    std::function<void(const std::string& hypothesis)> hypothesis;
    // An utterance ended with these words (possibly none).
    std::function<void(const std::string& words)> utteranceEnd;
  };

  virtual ~UtteranceDecoder() = default;

  // Decodes `pcm` but stops where an utterance ends: the samples taken, or
  // nothing when the engine failed. The utterance is then over() and must
  // be ended (endUtterance) before more is decoded.
  virtual std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                     const Listener& listener) = 0;
  virtual bool over() const = 0;

  // Ends the utterance that is over(), reading it again if the engine
  // does, and reports its words; false when the engine failed. A decoder
  // that holds this one may also end the utterance still open, at a pause
  // of its own judging: what follows is then a new utterance. `heard` is
  // the audio decoded since the last utterance ended or the stream
  // restarted, the utterance's own at its end, as the pipeline kept it
  // (see UtteranceRecorder): an engine that reads an utterance whole reads
  // it from there. Once `cancel` is requested, nobody wants the words: the
  // engine may stop early and report nothing.
  virtual bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                            std::stop_token cancel) = 0;

  // Whether an utterance starts in `rest`, the audio that follows the one
  // over(), without using the decoder (a second reading may hold it). It
  // works once; from then on it says true.
  virtual bool speechAfterUtterance(std::span<const int16_t> rest) = 0;

  // Forgets what the stream has heard, reporting nothing, so that the next
  // audio is decoded as by a new decoder; false when the engine failed.
  virtual bool restart() = 0;

  // Sets what decoding starts from for audio that the front end cleans up
  // (`denoised`) or passes as it came, before the first audio of either.
  virtual void startOn(bool denoised) = 0;

  // Ends the stream, reporting the utterance still open, if any, as
  // endUtterance() does; false when the engine failed.
  virtual bool finish(const Listener& listener, std::span<const int16_t> heard,
                      std::stop_token cancel) = 0;

  // The words of the utterance still open, as heard so far; nothing when
  // no speech is open.
  virtual std::optional<std::string> openWords() const = 0;

  // What the stream has taught the engine so far about this input, taken
  // now, to be kept for the next run once the stream ends well: call it
  // with whether the audio was cleaned up. Empty when there is nothing
  // worth keeping. A second reading that runs on does not change it.
  using Lesson = std::function<void(bool denoised)>;
  virtual Lesson lesson() const = 0;

  // How long the last utterance's second reading is worth waiting for
  // after the audio ends, when the engine's readings take longer than the
  // request's settings allow for (a neural reading of a whole utterance);
  // nothing: as the settings say.
  virtual std::optional<WaitBudget> readingWait() const { return std::nullopt; }

  // Whether the engine gives no words, by itself, for sounds that are not
  // speech; the pipeline puts a judge of its own (SpeechOnly) around an
  // engine that does not.
  virtual bool judgesSpeech() const { return false; }

  // The audio has ended, and the user waits for what is left to read: the
  // reading under way and those after it may use more of the processor,
  // to end sooner. Any thread, while a second reading runs too. By default
  // nothing changes.
  virtual void hurry() {}
};

}  // namespace velmora
