#pragma once

#include <memory>
#include <string>
#include <vector>

#include "speech/second_pass.h"
#include "speech/utterance_cutter.h"
#include "speech/utterance_decoder.h"
#include "speech/utterance_reader.h"
#include "speech/voice_evidence.h"

namespace velmora {

// Live dictation from two engines: a fast streaming decoder shows words as
// they are spoken and says where each utterance ends; there, a better
// engine that reads utterances whole (an UtteranceReader) reads it, and
// its words replace the fast ones. A reading that comes too late gives way
// to the fast engine's words (openWords()), as any second reading does in
// the pipeline. Without a fast decoder, nothing is shown before an
// utterance ends, and the loudness of the audio against the room
// (UtteranceCutter) says where utterances end.
//
// What is read is gated too (VoiceEvidence): an utterance with less than
// a tenth of a second of audio that is both louder than the room and
// voiced, or one that holds its pitch as music does, reads as no words,
// and the reader never sees it: a click, typing, breath, a fan, a hum or
// a chord that the fast decoder took for words. The fast words of a
// run's first utterance show only once it holds kLeastFirstShown of such
// audio with no pitch held: words shown at the start of a run could not
// be taken back (a text never shrinks to nothing). Once words have been
// read, a tenth of a second does: the text can then go back to them, and
// waiting for more held the first words of each sentence back for up to
// half a second of speech. Each reading is given the text read before it
// in this stream as its context: only words that are final, never what
// was shown while they were spoken.
//
// A reading starts early, on a thread of its own, once 0.3 s of a pause
// has passed, before the fast decoder has ended the utterance: when no
// more speech follows (the user stopped, or the pause ends the
// utterance), its words are ready or nearly so; speech that follows
// cancels it, and the utterance is read again at its end. An utterance
// longer than kLongestEarly is not read early: its readings would cost
// more at every pause (music, full of short ones, took a core).
//
// An utterance that has gone on for kCutAfter ends at its next such
// pause, before the fast decoder ends it: the words read early are kept
// and the speech that follows is a new utterance. A long one is then read
// in pieces while it is spoken, so what is left to read at a stop is its
// last piece, not all of it; and a reading started early is not thrown
// away by a sound in the pause. In noise, quiet speech can pass for a
// pause (the end of "respectable" did, and was read as other words): the
// cut waits, too, until the fast words have stopped changing.
//
// Used as any UtteranceDecoder: endUtterance() and finish() run the
// reading, or wait for the early one, and may run on a thread of their
// own.
class ReadAtPauses final : public UtteranceDecoder {
 public:
  // Read before the first loud step: the start of a word is quieter than
  // its middle, and the model reads best from a little silence before
  // speech, as it was taught (a small model wrote "go forward ten meters."
  // for "Go forward 10 meters." from 0.3 s before the speech).
  static constexpr size_t kLeadIn = kSpeechSampleRate;
  // The context given to a reading: the last characters read, at most.
  static constexpr size_t kContext = 200;

  // The pause after which a reading starts early: 0.3 s.
  static constexpr size_t kPauseToRead = kSpeechSampleRate * 3 / 10;
  // The longest utterance read early: 10 s from its first loud step.
  static constexpr size_t kLongestEarly = kSpeechSampleRate * 10;
  // How long an utterance goes on, from its first loud step, before a
  // pause of kPauseToRead ends it.
  static constexpr size_t kCutAfter = kSpeechSampleRate * 4;
  // ... once the fast words have not changed for this long: 0.1 s.
  static constexpr size_t kSettled = kSpeechSampleRate / 10;
  // The voiced audio that shows a run's first fast words: 0.2 s, more
  // than typing (0.12 s) or a fan (0.1 s) holds. PocketSphinx alone waits
  // for a quarter (VoiceEvidence::kLeastShown), which kept a voice that
  // began "We... should plan" in noise from showing anything until
  // "plan", 0.71 s after it began; a fifth shows its words after 0.56 s.
  // With a fifth, a fast word read while the noise judge still leaned the
  // wrong way can show before the judge turns, and the restarted
  // decoder's words then revise it. PocketSphinx alone keeps the quarter,
  // so that its results stay the same however the audio arrives. These
  // do not (the pace and the early readings depend on timing), and each
  // utterance's reading replaces its fast words anyway.
  static constexpr size_t kLeastFirstShown = kSpeechSampleRate / 5;

  // `fast` may be null; `reader` is required, and is used from more than
  // one thread (one reading at a time, but for an early one that was
  // cancelled and has not stopped yet).
  ReadAtPauses(std::unique_ptr<UtteranceDecoder> fast, std::shared_ptr<UtteranceReader> reader);
  ~ReadAtPauses() override;
  ReadAtPauses(const ReadAtPauses&) = delete;
  ReadAtPauses& operator=(const ReadAtPauses&) = delete;

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override;
  bool over() const override { return over_ || (fast_ && fast_->over()); }
  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override;
  bool speechAfterUtterance(std::span<const int16_t> rest) override;
  bool restart() override;
  void startOn(bool denoised) override;
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override;
  std::optional<std::string> openWords() const override;
  Lesson lesson() const override;
  // A reading gets 3 s, well inside a host's final wait of 4 s, whatever
  // processor time it takes in them: an utterance of 30 s takes the base
  // model 1.4 s of it.
  std::optional<WaitBudget> readingWait() const override {
    return WaitBudget{std::chrono::milliseconds(3000), std::chrono::milliseconds(3000)};
  }
  bool judgesSpeech() const override { return true; }
  void hurry() override { reader_->hurry(); }

 private:
  // Hears `pcm` in steps; with no fast decoder, up to the step where an
  // utterance ends: the samples heard.
  size_t hear(std::span<const int16_t> pcm);
  // Whether the utterance under way holds enough speech to be read.
  bool speechHeard() const { return evidence_.speech(); }
  bool showable() const {
    return evidence_.showable(read_ ? VoiceEvidence::kLeastSpeech : kLeastFirstShown);
  }
  // Reads the utterance in `heard` (when it is loud enough), reports it
  // unless cancelled, and starts counting afresh.
  bool read(const Listener& listener, std::span<const int16_t> heard,
            const std::stop_token& cancel);
  void forget();
  // Starts reading what was heard so far, as it would be read at the end.
  void readEarly();

  std::unique_ptr<UtteranceDecoder> fast_;
  std::shared_ptr<UtteranceReader> reader_;
  UtteranceCutter cutter_;
  std::vector<int16_t> audio_;         // heard since the last utterance ended
  std::optional<size_t> speechStart_;  // where in it loud audio was first heard
  VoiceEvidence evidence_;             // what they say of speech
  std::optional<std::string> held_;    // a fast hypothesis not shown yet
  bool over_ = false;                  // the cutter or a pause ended one
  std::string context_;                // the last words read
  bool read_ = false;                  // words were read since the stream started
  size_t quiet_ = 0;                   // samples since the last loud, voiced step
  size_t changed_ = 0;                 // where in audio_ the fast words last changed
  std::shared_ptr<SecondPass> early_;  // the early reading of the pause under way
};

}  // namespace velmora
