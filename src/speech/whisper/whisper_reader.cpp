#include "speech/whisper/whisper_reader.h"

#include <sched.h>

#include <algorithm>
#include <vector>

#include "neural/matrix.h"

namespace velmora::whisper {

WhisperReader::WhisperReader(std::shared_ptr<const WhisperModel> model, std::string language,
                             Listed listed, SmallerModel smaller, Busy busy)
    : model_(std::move(model)),
      language_(std::move(language)),
      listed_(std::move(listed)),
      smaller_(std::move(smaller)),
      busy_(std::move(busy)) {
  if (!busy_) {
    busy_ = [this] {
      std::optional<double> share = share_.sinceLast();
      return share && *share < kBusyShare;
    };
  }
}

std::shared_ptr<const WhisperModel> WhisperReader::smallerModel() {
  std::lock_guard lock(mutex_);
  if (!smallerModel_ && smaller_) {
    // Making it reads the whole of its weights: the other model's go
    // first.
    if (lastReading_) lastReading_->forgetWeights();
    lastReading_ = nullptr;
    smallerModel_ = smaller_();
    smaller_ = nullptr;  // made once, or not tried again
  }
  return smallerModel_;
}

std::optional<std::string> WhisperReader::read(std::span<const int16_t> utterance,
                                               const std::string& context, std::stop_token cancel) {
  std::vector<float> samples(utterance.size());
  std::transform(utterance.begin(), utterance.end(), samples.begin(),
                 [](int16_t s) { return static_cast<float>(s) / 32768.0f; });
  TranscribeOptions options;
  options.language = language_;
  options.realFramesOnly = true;
  options.strictSilence = true;
  const std::string& glossary = listed_.glossary;
  auto respelled = [this](const std::string& words) {
    return listed_.sounds ? listed_.sounds->respell(words) : words;
  };
  bool small = small_;
  if (!small && utterance.size() > kLongestOnBusy) {
    std::lock_guard lock(mutex_);
    small = (smaller_ || smallerModel_) && busy_();
  }
  if (!small) {
    takeTurn(*model_);
    options.context =
        glossary.empty() ? context : glossary + (context.empty() ? "" : " " + context);
    // Stopped too when the smaller model is to read it instead.
    options.cancelled = [this, &cancel] { return cancel.stop_requested() || small_; };
    std::string words = transcribe(*model_, samples, options);
    if (!small_ || cancel.stop_requested()) return respelled(words);
  }
  const std::shared_ptr<const WhisperModel> smaller = smallerModel();
  takeTurn(smaller ? *smaller : *model_);
  options.context = glossary;
  options.cancelled = [&cancel] { return cancel.stop_requested(); };
  return respelled(transcribe(smaller ? *smaller : *model_, samples, options));
}

void WhisperReader::takeTurn(const WhisperModel& reading) {
  std::lock_guard lock(mutex_);
  if (lastReading_ && lastReading_ != &reading) lastReading_->forgetWeights();
  lastReading_ = &reading;
}

int WhisperReader::mostThreads() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  const int usable = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  return std::min(usable, 2);
}

void WhisperReader::useThreads() const {
  neural::setMatrixThreads(hurried_ || alone_ ? mostThreads() : 1);
}

void WhisperReader::prepare() const { neural::prepareProducts(mostThreads()); }

void WhisperReader::hurry() {
  hurried_ = true;
  useThreads();
  std::lock_guard lock(mutex_);
  if ((smaller_ || smallerModel_) && !small_ && busy_()) small_ = true;
}

void WhisperReader::alone(bool now) {
  alone_ = now;
  useThreads();
}

}  // namespace velmora::whisper
