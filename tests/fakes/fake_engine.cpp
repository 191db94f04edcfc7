#include "fakes/fake_engine.h"

#include <cmath>

#include "speech/engine_loader.h"
#include "speech/streaming_request.h"
#include "speech/utterance_decoder.h"

namespace velmora {
namespace {

// Counted in samples: the pieces that the pipeline hands over may be
// shorter than a step.
constexpr size_t kWordSamples = kSpeechSampleRate / 10;   // 0.1 s of speech per word
constexpr size_t kSilentSamples = kSpeechSampleRate / 5;  // 0.2 s of silence ends an utterance
constexpr double kLoud = 3000;                            // RMS of a step of speech, in samples

std::string words(size_t samples, const char* word) {
  std::string out;
  // Rounded: resampling may blur an edge.
  for (size_t i = 0; i < (samples + kWordSamples / 2) / kWordSamples; ++i) {
    out += (out.empty() ? "" : " ") + std::string(word);
  }
  return out;
}

bool isLoud(std::span<const int16_t> step) {
  double sum = 0;
  for (int16_t s : step) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(step.size())) > kLoud;
}

class FakeDecoder final : public UtteranceDecoder {
 public:
  explicit FakeDecoder(std::shared_ptr<FakeEngineGate> gate) : gate_(std::move(gate)) {}

  std::optional<size_t> decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                             const Listener& listener) override {
    for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
      auto step = pcm.subspan(at, std::min(kStepSamples, pcm.size() - at));
      if (isLoud(step)) {
        silent_ = 0;
        speech_ += step.size();
        if (listener.hypothesis) listener.hypothesis(words(speech_, "la"));
      } else if (speech_ > 0 && (silent_ += step.size()) >= kSilentSamples) {
        over_ = true;
        return at + step.size();
      }
    }
    return pcm.size();
  }
  bool over() const override { return over_; }

  bool endUtterance(const Listener& listener, std::span<const int16_t> heard,
                    std::stop_token cancel) override {
    {
      std::unique_lock lock(gate_->mutex);
      if (gate_->holding && gate_->readings++ >= gate_->holdFrom) {
        ++gate_->readingsHeld;
        gate_->wake.notify_all();
        std::stop_callback wakeUp(cancel, [this] { gate_->wake.notify_all(); });
        gate_->wake.wait(lock, [&] { return !gate_->holding || cancel.stop_requested(); });
      }
    }
    // Read again from the audio that the pipeline kept of the utterance:
    // its words are those of the loud steps in it.
    size_t loud = 0;
    for (size_t at = 0; at < heard.size(); at += kStepSamples) {
      auto step = heard.subspan(at, std::min(kStepSamples, heard.size() - at));
      if (isLoud(step)) loud += step.size();
    }
    speech_ = silent_ = 0;
    over_ = false;
    if (loud > 0 && !cancel.stop_requested()) listener.utteranceEnd(words(loud, "lo"));
    std::lock_guard lock(gate_->mutex);
    ++gate_->readingsEnded;
    gate_->wake.notify_all();
    return true;
  }

  bool speechAfterUtterance(std::span<const int16_t> rest) override {
    for (int16_t s : rest) {
      if (std::abs(static_cast<int>(s)) > 3 * kLoud) return true;
    }
    return false;
  }
  bool restart() override {
    speech_ = silent_ = 0;
    over_ = false;
    return true;
  }
  void startOn(bool /*denoised*/) override {}
  bool finish(const Listener& listener, std::span<const int16_t> heard,
              std::stop_token cancel) override {
    if (speech_ == 0) return true;
    return endUtterance(listener, heard, std::move(cancel));
  }
  std::optional<std::string> openWords() const override {
    if (speech_ == 0) return std::nullopt;
    return words(speech_, "la");
  }
  Lesson lesson() const override { return {}; }
  void hurry() override {
    std::lock_guard lock(gate_->mutex);
    ++gate_->hurries;
  }
  // Its words are the test's to choose, for whatever sound the test makes.
  bool judgesSpeech() const override { return true; }

 private:
  std::shared_ptr<FakeEngineGate> gate_;
  size_t speech_ = 0;  // samples of speech in the open utterance
  size_t silent_ = 0;  // samples of silence since its last speech
  bool over_ = false;
};

class FakeLoader final : public EngineLoader {
 public:
  explicit FakeLoader(std::shared_ptr<FakeEngineGate> gate)
      : gate_(std::move(gate)), kept_(KeptFiles::fromEnvironment()) {}
  std::variant<LoadedEngine, RecognitionError> load(const std::string& /*inputProfile*/,
                                                    bool /*personal*/) override {
    return LoadedEngine{std::make_unique<FakeDecoder>(gate_), nullptr};
  }
  RecognitionError failedToLoad() override { return {"The fake model failed.", true}; }
  RecognitionError stillLoading() const override { return {"The fake model is loading.", true}; }
  std::string localeTag() const override { return "en-US"; }
  const KeptFiles& kept() const override { return kept_; }

 private:
  std::shared_ptr<FakeEngineGate> gate_;
  KeptFiles kept_;
};

class FakeEngineRecognizer final : public SpeechRecognizer {
 public:
  FakeEngineRecognizer(MainLoop& loop, std::shared_ptr<FakeEngineGate> gate)
      : loop_(loop), gate_(std::move(gate)) {}
  bool supportsOnDeviceRecognition() const override { return true; }
  std::string locale() const override { return "en-US"; }
  std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) override {
    return StreamingRequest::create(loop_, std::make_unique<FakeLoader>(gate_), settings);
  }

 private:
  MainLoop& loop_;
  std::shared_ptr<FakeEngineGate> gate_;
};

class FakeEngineSpeech final : public SpeechService {
 public:
  FakeEngineSpeech(MainLoop& loop, std::shared_ptr<FakeEngineGate> gate)
      : loop_(loop), gate_(std::move(gate)) {}
  std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& /*localeId*/) override {
    return std::make_shared<FakeEngineRecognizer>(loop_, gate_);
  }
  Permission authorizationStatus() override { return Permission::authorized; }

 private:
  MainLoop& loop_;
  std::shared_ptr<FakeEngineGate> gate_;
};

}  // namespace

void FakeEngineGate::release() {
  {
    std::lock_guard lock(mutex);
    holding = false;
  }
  wake.notify_all();
}

std::unique_ptr<UtteranceDecoder> newFakeDecoder(std::shared_ptr<FakeEngineGate> gate) {
  return std::make_unique<FakeDecoder>(std::move(gate));
}

std::unique_ptr<SpeechService> newFakeEngineSpeech(MainLoop& loop,
                                                   std::shared_ptr<FakeEngineGate> gate) {
  return std::make_unique<FakeEngineSpeech>(loop, std::move(gate));
}

}  // namespace velmora
