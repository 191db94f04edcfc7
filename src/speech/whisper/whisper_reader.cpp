#include "speech/whisper/whisper_reader.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "neural/matrix.h"

namespace velmora::whisper {

WhisperReader::WhisperReader(std::shared_ptr<const WhisperModel> model, std::string language,
                             Listed listed, SmallerModel smaller, Busy busy,
                             std::chrono::milliseconds lateAfter,
                             std::chrono::milliseconds longWithin)
    : model_(std::move(model)),
      language_(std::move(language)),
      listed_(std::move(listed)),
      lateAfter_(lateAfter),
      longWithin_(longWithin),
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

namespace {

// How long a reading will take, from the pace of its encoder's first
// layers: decoding an utterance takes about as long as encoding it (base,
// 6.8 s of speech: 470 ms and 430 ms). Fed by each call of the reading's
// cancellation check, which comes before each encoder layer and each
// decoding step.
class Pace {
 public:
  explicit Pace(int layers) : layers_(layers) {}

  // Counts one check.
  void check() {
    const auto now = std::chrono::steady_clock::now();
    ++checks_;
    if (checks_ == 1) firstLayer_ = now;  // the front end and convolutions done
    const int done = layersDone();
    if (done >= 1 && done <= layers_) {
      encoder_ = (firstLayer_ - start_) + (now - firstLayer_) / done * layers_;
    }
  }

  // The encoder layers done by the last check.
  int layersDone() const { return checks_ - 1; }

  // The encoder's projected length once a layer is done, zero before.
  std::chrono::steady_clock::duration encoder() const { return encoder_; }

  // The whole reading's projected length: twice the encoder's.
  std::chrono::steady_clock::duration reading() const { return 2 * encoder_; }

 private:
  const int layers_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point firstLayer_;
  int checks_ = 0;
  std::chrono::steady_clock::duration encoder_{};
};

}  // namespace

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
  const bool longer = utterance.size() > kLongestOnBusy;
  bool small = small_;
  if (!small && longer) {
    std::lock_guard lock(mutex_);
    if (smaller_ || smallerModel_) busyLately_ = busy_();
  }
  if (!small) {
    takeTurn(*model_);
    options.context =
        glossary.empty() ? context : glossary + (context.empty() ? "" : " " + context);
    TranscribeOptions lengthened = options;
    lengthened.longWindows = true;
    const int longFrames = framesEncoded(samples.size(), lengthened);
    options.longWindows = longWindows_;
    bool late = false;
    for (;;) {
      const int frames = framesEncoded(samples.size(), options);
      Pace pace(model_->config().encoderLayers);
      // After the first layer, the pace says whether a long window is in
      // time: a reading over a short one starts again over a long one.
      bool again = false;
      // Stopped too when the reading would come too late on a busy
      // machine and the smaller model is to read instead.
      options.cancelled = [&] {
        if (cancel.stop_requested() || small_) return true;
        pace.check();
        if (pace.layersDone() == 1) {
          longWindows_ = pace.encoder() * longFrames / frames <= longWithin_;
          again = longWindows_ && frames < longFrames;
          if (again) return true;
        }
        late = (longer || hurried_) && busyLately_ && pace.reading() > lateAfter_;
        return late;
      };
      std::string words = transcribe(*model_, samples, options);
      if (again && !cancel.stop_requested()) {
        options.longWindows = true;
        continue;
      }
      if (cancel.stop_requested() || (!late && !small_)) return respelled(words);
      break;
    }
    if (hurried_) small_ = true;  // and whatever is left after the stop
  }
  const std::shared_ptr<const WhisperModel> smaller = smallerModel();
  takeTurn(smaller ? *smaller : *model_);
  options.context = glossary;
  options.longWindows = false;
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
  if (smaller_ || smallerModel_) busyLately_ = busy_();
}

void WhisperReader::alone(bool now) {
  alone_ = now;
  useThreads();
}

}  // namespace velmora::whisper
