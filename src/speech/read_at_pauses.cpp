#include "speech/read_at_pauses.h"

#include <algorithm>
#include <utility>

#include "transcript/unicode_text.h"

namespace velmora {

ReadAtPauses::ReadAtPauses(std::unique_ptr<UtteranceDecoder> fast,
                           std::shared_ptr<UtteranceReader> reader)
    : fast_(std::move(fast)), reader_(std::move(reader)) {}

ReadAtPauses::~ReadAtPauses() {
  if (early_) early_->cancel();
}

void ReadAtPauses::readEarly() {
  // A long utterance would be read again at every pause, at a growing
  // cost: it is read at its end alone.
  if (audio_.size() - *speechStart_ > kLongestEarly) return;
  const size_t start = *speechStart_;
  const size_t from = std::min(audio_.size(), start - std::min(start, kLeadIn));
  std::vector<int16_t> samples(audio_.begin() + static_cast<std::ptrdiff_t>(from), audio_.end());
  early_ = SecondPass::start([reader = reader_, samples = std::move(samples),
                              context = context_](const std::stop_token& stop) {
    return reader->read(samples, context, stop);
  });
}

size_t ReadAtPauses::hear(std::span<const int16_t> pcm) {
  for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
    auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
    const UtteranceCutter::Step heard = cutter_.hear(step);
    if (cutter_.lastStepLoud() && !speechStart_) speechStart_ = audio_.size();
    const bool speech = evidence_.hear(step, cutter_.lastStepLoud());
    audio_.insert(audio_.end(), step.begin(), step.end());
    if (speech) {
      // Speech again: what was read early is no longer all there is.
      quiet_ = 0;
      if (early_) early_->cancel();
      early_.reset();
    } else {
      const bool pausing = quiet_ < kPauseToRead;
      quiet_ += step.size();
      if (pausing && quiet_ >= kPauseToRead && speechHeard()) {
        if (!early_) readEarly();
        if (audio_.size() - *speechStart_ >= kCutAfter &&
            (!fast_ || audio_.size() - changed_ >= kSettled)) {
          over_ = true;
          return at + step.size();
        }
      }
    }
    if (!fast_ && heard == UtteranceCutter::Step::ended) {
      over_ = true;
      return at + step.size();
    }
  }
  return pcm.size();
}

std::optional<size_t> ReadAtPauses::decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                         const Listener& listener) {
  if (!fast_) return hear(pcm);
  // The fast words wait until the utterance is one to read. They are
  // followed even when nobody is shown them: a pause ends a long
  // utterance only once they have settled.
  UtteranceDecoder::Listener gated = listener;
  gated.hypothesis = [this, &listener,
                      end = audio_.size() + pcm.size()](const std::string& hypothesis) {
    changed_ = end;
    if (!listener.hypothesis) return;
    if (showable()) return listener.hypothesis(hypothesis);
    held_ = hypothesis;
  };
  std::optional<size_t> taken = fast_->decodeToUtteranceEnd(pcm, gated);
  if (!taken) return taken;
  const bool before = showable();
  hear(pcm.first(*taken));
  if (!before && showable() && held_ && listener.hypothesis) listener.hypothesis(*held_);
  if (showable()) held_.reset();
  return taken;
}

void ReadAtPauses::forget() {
  speechStart_.reset();
  evidence_.reset();
  held_.reset();
  over_ = false;
  audio_.clear();
  quiet_ = 0;
  changed_ = 0;
  if (early_) early_->cancel();
  early_.reset();
}

bool ReadAtPauses::read(const Listener& listener, std::span<const int16_t> heard,
                        const std::stop_token& cancel) {
  const std::optional<size_t> start = speechStart_;
  const bool speech = speechHeard();
  // Read early, and no speech since: that reading is this one.
  const std::shared_ptr<SecondPass> early = std::exchange(early_, nullptr);
  forget();
  // Nothing else is decoded until this reading ends.
  struct Alone {
    UtteranceReader& reader;
    explicit Alone(UtteranceReader& r) : reader(r) { reader.alone(true); }
    ~Alone() { reader.alone(false); }
    Alone(const Alone&) = delete;
    Alone& operator=(const Alone&) = delete;
  } alone(*reader_);
  std::optional<std::string> words = std::string();
  if (speech && early) {
    std::stop_callback wake(cancel, [early] { early->interrupt(); });
    if (early->waitOrInterrupted()) {
      words = early->words();
    } else {
      early->cancel();
    }
    if (!words) return false;
  } else if (speech) {
    const size_t from = std::min(heard.size(), *start - std::min(*start, kLeadIn));
    words = reader_->read(heard.subspan(from), context_, cancel);
    if (!words) return false;
  }
  if (cancel.stop_requested()) return true;
  const std::string said(text::trim(*words));
  if (!said.empty()) {
    read_ = true;
    context_ += (context_.empty() ? "" : " ") + said;
    // Cut at a word's start, never inside a character.
    if (context_.size() > kContext) {
      const size_t cut = context_.find(' ', context_.size() - kContext);
      context_ = cut == std::string::npos ? std::string() : context_.substr(cut + 1);
    }
  }
  listener.utteranceEnd(said);
  return true;
}

bool ReadAtPauses::endUtterance(const Listener& listener, std::span<const int16_t> heard,
                                std::stop_token cancel) {
  if (fast_) {
    // The fast engine closes its utterance; its words give way to the
    // reading's.
    UtteranceDecoder::Listener ignore;
    ignore.utteranceEnd = [](const std::string&) {};
    if (!fast_->endUtterance(ignore, heard, cancel)) return false;
  }
  return read(listener, heard, cancel);
}

bool ReadAtPauses::finish(const Listener& listener, std::span<const int16_t> heard,
                          std::stop_token cancel) {
  // The fast engine's utterance is left open: nothing is decoded after
  // the stream ends, and closing it would run the engine's own second pass
  // (seconds, over a long one) for words that give way to the reading.
  const bool fastHeard = fast_ && fast_->openWords().has_value();
  // Nothing open: nothing to report.
  if (!fastHeard && !speechStart_) {
    forget();
    return true;
  }
  return read(listener, heard, cancel);
}

bool ReadAtPauses::speechAfterUtterance(std::span<const int16_t> rest) {
  return fast_ ? fast_->speechAfterUtterance(rest) : cutter_.speechIn(rest);
}

bool ReadAtPauses::restart() {
  cutter_.reset();
  forget();
  context_.clear();
  read_ = false;
  return !fast_ || fast_->restart();
}

void ReadAtPauses::startOn(bool denoised) {
  if (fast_) fast_->startOn(denoised);
}

std::optional<std::string> ReadAtPauses::openWords() const {
  if (!fast_) return std::nullopt;
  std::optional<std::string> words = fast_->openWords();
  // What would not be read is no words either.
  if (words && !speechHeard()) return std::string();
  return words;
}

UtteranceDecoder::Lesson ReadAtPauses::lesson() const { return fast_ ? fast_->lesson() : Lesson(); }

}  // namespace velmora
