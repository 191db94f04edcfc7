#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "language/sound_alikes.h"
#include "speech/utterance_reader.h"
#include "speech/whisper/whisper_model.h"
#include "system/processor_share.h"

namespace velmora::whisper {

// Whisper reading one utterance at a time: its audio alone is encoded (the
// frames that hold it, and a little silence after; 12 s for a short one
// while that is in time, see kLongWithin), not a whole 30 s window, so
// that the reading comes soon after the utterance ends. An
// utterance longer than a window is read as a long recording is. The
// user's listed words go before the context of each reading, so that the
// model has seen how they are written.
//
// On a machine too busy for the chosen model (this process got less than
// half of the processor time it was ready to use since it last asked),
// a smaller model reads, when there is one, what the chosen one would not
// read within the final's wait were it the last: an utterance longer than
// kLongestOnBusy, and whatever is left once the user has stopped
// (hurry()), whose reading by the chosen model is projected, from the
// pace of its encoder's first layers, to take longer than kLateAfter. A
// reading under way then gives way to the smaller model, having spent a
// layer or two of the encoder. On one core shared with two busy loops the
// base model took 4 s or more for a sentence of 7 s on a processor of 40
// GFLOP/s, where the fast engine's words would stand in for it, and the
// tiny one about half that; on one of 200 GFLOP/s base reads it in time.
// Shorter utterances keep the chosen model: tiny, reading each utterance
// of a dictation with the text before it as context, repeated itself; it
// reads without that context.
class WhisperReader final : public UtteranceReader {
 public:
  // The user's listed words, as a reading uses them.
  struct Listed {
    std::string glossary;                       // the words as written, joined; may be empty
    std::shared_ptr<const SoundAlikes> sounds;  // null: none
  };
  // A smaller model of the same languages, made on first need; null when
  // it cannot be made.
  using SmallerModel = std::function<std::shared_ptr<const WhisperModel>()>;
  // Whether the processor is too busy for the chosen model.
  using Busy = std::function<bool()>;
  // Under this share of the processor, the machine is too busy.
  static constexpr double kBusyShare = 0.5;
  // Longer than this, an utterance is read with the smaller model on a
  // busy machine: 4.5 s of audio, which base reads in about 3 s there.
  static constexpr size_t kLongestOnBusy = 16000 * 9 / 2;
  // A reading projected to take longer than this on a busy machine gives
  // way: two thirds of the 3 s that the final waits for it, which leaves
  // room for the smaller model's reading and for the projection's error.
  static constexpr std::chrono::milliseconds kLateAfter{2000};
  // A short utterance is read over a window of 12 s rather than its
  // audio and 5 s after it (TranscribeOptions::longWindows) while the
  // pace of the last reading projects that window's encoder to take no
  // longer than this: half the half second in which a final should
  // follow a stop, the other half going to decoding. On a processor of
  // 200 GFLOP/s the encoder of base takes 170 ms over 12 s on one thread;
  // on one of 40 GFLOP/s, or on a busy machine, utterances keep the
  // shorter windows.
  static constexpr std::chrono::milliseconds kLongWithin{250};

  // `language`: an ISO 639-1 code the model knows.
  // `smaller`: may be empty (no smaller model); `busy`: empty, the share
  // that ProcessorShare measures; `lateAfter` and `longWithin`:
  // kLateAfter and kLongWithin but in tests.
  WhisperReader(std::shared_ptr<const WhisperModel> model, std::string language, Listed listed = {},
                SmallerModel smaller = {}, Busy busy = {},
                std::chrono::milliseconds lateAfter = kLateAfter,
                std::chrono::milliseconds longWithin = kLongWithin);

  std::optional<std::string> read(std::span<const int16_t> utterance, const std::string& context,
                                  std::stop_token cancel) override;
  // Two threads for the products, when the process may run on two cores:
  // a reading takes two thirds of the time (7 s of speech, 1.7 s → 1.15 s)
  // for a tenth more processor time. A reading gets them while nothing
  // else is decoded (alone()), and all of them do once the user has
  // stopped. An early reading, made while the fast decoder goes on, keeps
  // to one: the fast decoder's words keep coming, and a reading that
  // speech then cancels costs no more.
  // On a busy machine, a reading by the chosen model that would come too
  // late gives way to the smaller model, which reads from then on (see
  // above).
  void hurry() override;
  void alone(bool now) override;
  // Readies the products for the threads that readings may use, so that
  // the first reading, often the one a stop waits for, does not pay
  // for it. The loading thread calls it once.
  void prepare() const;

 private:
  // The smaller model, made on first need (the model that read last
  // giving its memory back first); null when there is none.
  std::shared_ptr<const WhisperModel> smallerModel();
  // Called before `reading` reads: the model that read before gives its
  // weights' memory back if it is another one. On a busy machine the two
  // take turns, and the process held 340 to 370 MB with both.
  void takeTurn(const WhisperModel& reading);
  // Sets the products' threads for what hurry() and alone() said.
  void useThreads() const;
  // The most threads a reading uses: two, within the CPU affinity.
  static int mostThreads();

  const std::shared_ptr<const WhisperModel> model_;
  const std::string language_;
  const Listed listed_;
  const std::chrono::milliseconds lateAfter_;
  const std::chrono::milliseconds longWithin_;
  std::atomic<bool> longWindows_ = false;  // the last reading's pace allows them
  std::atomic<bool> small_ = false;        // the smaller reads all that is left to read
  std::atomic<bool> busyLately_ = false;   // busy_() when last asked
  std::atomic<bool> hurried_ = false;
  std::atomic<bool> alone_ = false;
  std::mutex mutex_;  // guards what follows: hurry() and readings may overlap
  SmallerModel smaller_;
  Busy busy_;
  std::shared_ptr<const WhisperModel> smallerModel_;  // once made
  // The model whose weights were touched last: the chosen one, loaded
  // whole, until another reads.
  const WhisperModel* lastReading_ = model_.get();
  ProcessorShare share_;
};

}  // namespace velmora::whisper
