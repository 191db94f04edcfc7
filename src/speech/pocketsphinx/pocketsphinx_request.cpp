#include "speech/pocketsphinx/pocketsphinx_request.h"

#include <cmath>
#include <optional>
#include <thread>

#include "audio/resampler.h"
#include "speech/pocketsphinx/cepstral_prior.h"
#include "speech/pocketsphinx/compact_dictionary.h"
#include "speech/pocketsphinx/stream_decoder.h"
#include "speech/task_text.h"

namespace velmora {
namespace {

constexpr double kModelRate = 16000;
// The starting mean, stored or the model's own, counts as this many frames
// (10 ms each) of audio heard: it steers the first words, yet gives way
// within seconds to the voice and room of this run.
constexpr int kStartWeightFrames = 200;
// Less speech than this teaches too little to keep for the next run.
constexpr double kSpeechToLearnFrom = 3.0;

std::unique_ptr<Decoder> loadDecoder(const SpeechModel& model) {
  std::optional<std::string> compact = CompactDictionary::cached(model);
  std::unique_ptr<Decoder> decoder = Decoder::load(model, compact.value_or(model.dictionary));
  if (compact && !decoder) decoder = Decoder::load(model, model.dictionary);
  if (decoder && !compact) CompactDictionary::store(model, decoder->languageModelWords());
  return decoder;
}

}  // namespace

std::shared_ptr<PocketSphinxRequest> PocketSphinxRequest::create(MainLoop& loop,
                                                                 SpeechModel model,
                                                                 ModelCheck check,
                                                                 RecognitionSettings settings) {
  std::shared_ptr<PocketSphinxRequest> request(new PocketSphinxRequest(
      loop, std::move(model), std::move(check), std::move(settings)));
  // Never joined: the process may end while it waits for audio.
  std::thread([request] { request->recognize(); }).detach();
  return request;
}

PocketSphinxRequest::PocketSphinxRequest(MainLoop& loop, SpeechModel model, ModelCheck check,
                                         RecognitionSettings settings)
    : loop_(loop),
      model_(std::move(model)),
      check_(std::move(check)),
      settings_(std::move(settings)),
      modelError_(RecognitionError{
          ModelVerdict{ModelVerdict::Outcome::unfinished}.describe(model_), true}) {}

void PocketSphinxRequest::append(const AudioBuffer& buffer) {
  if (!buffer.hasFormat() || buffer.frames() == 0) return;
  Chunk chunk{buffer.sampleRate, std::vector<float>(buffer.frames())};
  const uint32_t channels = buffer.channels;
  for (uint32_t frame = 0; frame < buffer.frames(); ++frame) {
    float sum = 0;
    for (uint32_t c = 0; c < channels; ++c) sum += buffer.samples[frame * channels + c];
    chunk.mono[frame] = sum / static_cast<float>(channels);
  }
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    undecoded_ += chunk.seconds();
    queue_.push_back(std::move(chunk));
  }
  wake_.notify_one();
}

void PocketSphinxRequest::endAudio() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  wake_.notify_one();
}

void PocketSphinxRequest::start(ReportHandler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  wake_.notify_one();
}

double PocketSphinxRequest::undecodedSeconds() {
  std::lock_guard lock(mutex_);
  return undecoded_;
}

std::optional<RecognitionError> PocketSphinxRequest::modelError() {
  std::lock_guard lock(mutex_);
  return modelError_;
}

void PocketSphinxRequest::deliver(RecognitionReport report) {
  loop_.post([handler = handler_, report = std::move(report)] { handler(report); });
}

void PocketSphinxRequest::deliver(const std::vector<RecognitionResult>& results) {
  for (const auto& result : results) deliver(result);
}

// The decoder, or nothing with modelError_ saying why.
std::unique_ptr<Decoder> PocketSphinxRequest::load() {
  // A model never tried is tried first, in a child process: loading a
  // damaged one here could end this process without a word to the host.
  std::optional<ModelVerdict> verdict = check_.remembered(model_);
  if (!verdict) verdict = check_.run(model_);
  std::unique_ptr<Decoder> decoder;
  // No verdict at all means no child could be started: the model is loaded
  // untried rather than not at all.
  if (!verdict || verdict->usable()) decoder = loadDecoder(model_);
  std::lock_guard lock(mutex_);
  if (decoder) {
    modelError_.reset();
  } else if (verdict && !verdict->usable()) {
    modelError_ = RecognitionError{verdict->describe(model_), true};
  } else {
    // Tried and usable, or untried: which part failed is not known here.
    modelError_ = RecognitionError{"The speech model for " + model_.tag + " could not be loaded.",
                                   true};
  }
  return decoder;
}

void PocketSphinxRequest::recognize() {
  std::unique_ptr<Decoder> decoder = load();
  std::optional<std::string> priorPath =
      CepstralPrior::pathFor(model_.acousticModel, settings_.inputProfile);
  if (decoder) {
    std::optional<std::vector<float>> prior;
    if (priorPath) prior = CepstralPrior::load(*priorPath, decoder->cepstralSize());
    decoder->setCepstralMean(prior ? *prior : decoder->cepstralMean(), kStartWeightFrames);
  }
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return handler_ != nullptr; });
  }
  if (!decoder) {
    deliver(*modelError());
    return;
  }

  StreamDecoder live(std::move(decoder));
  TaskText text(settings_.addPunctuation);
  StreamDecoder::Listener listener;
  if (settings_.reportPartialResults) {
    listener.hypothesis = [&](const std::string& hypothesis) { deliver(text.partial(hypothesis)); };
  }
  listener.utteranceEnd = [&](const std::string& words) { deliver(text.utteranceEnd(words)); };

  Resampler resampler(kModelRate);
  std::vector<int16_t> pcm;
  for (bool ended = false; !ended;) {
    std::deque<Chunk> chunks;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !queue_.empty() || ended_; });
      chunks.swap(queue_);
      ended = ended_;
    }
    for (const auto& chunk : chunks) {
      if (!resampler.convert(chunk.sampleRate, chunk.mono, pcm)) {
        deliver(RecognitionError{"The audio cannot be converted from " +
                                 std::to_string(std::lround(chunk.sampleRate)) + " Hz."});
        return;
      }
    }
    if (ended) resampler.flush(pcm);
    if (!live.decode(pcm, listener)) {
      deliver(RecognitionError{"The speech decoder failed."});
      return;
    }
    pcm.clear();
    double decoded = 0;
    for (const auto& chunk : chunks) decoded += chunk.seconds();
    {
      std::lock_guard lock(mutex_);
      undecoded_ -= decoded;
    }
  }
  if (std::optional<std::string> last = live.finish()) deliver(text.utteranceEnd(*last));
  // Kept before the final result goes out: the process may end right after.
  if (priorPath && live.speechSeconds() >= kSpeechToLearnFrom) {
    CepstralPrior::store(*priorPath, live.decoder().cepstralMean());
  }
  deliver(text.finalResults());
}

}  // namespace velmora
