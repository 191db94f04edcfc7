#include "speech/pocketsphinx/pocketsphinx_request.h"

#include <cmath>

#include "audio/resampler.h"
#include "audio/speech_front_end.h"
#include "speech/pocketsphinx/exit_guard.h"
#include "speech/pocketsphinx/name_lists.h"
#include "speech/pocketsphinx/personal_language.h"
#include "speech/pocketsphinx/stream_decoder.h"
#include "speech/task_text.h"
#include "system/threads.h"

namespace velmora {
namespace {

// Less speech than this teaches too little to keep for the next run.
constexpr double kSpeechToLearnFrom = 3.0;

}  // namespace

std::shared_ptr<PocketSphinxRequest> PocketSphinxRequest::create(MainLoop& loop, ModelLoader loader,
                                                                 RecognitionSettings settings) {
  std::shared_ptr<PocketSphinxRequest> request(
      new PocketSphinxRequest(loop, std::move(loader), std::move(settings)));
  bool started =
      startThread([request] { request->recognize(); },
                  [request](const std::string& what) {
                    request->failForGood(RecognitionError{"Speech recognition failed: " + what});
                  });
  // Said when the host starts listening.
  if (!started) request->noThread_ = true;
  return request;
}

PocketSphinxRequest::PocketSphinxRequest(MainLoop& loop, ModelLoader loader,
                                         RecognitionSettings settings)
    : loop_(loop),
      loader_(std::move(loader)),
      settings_(std::move(settings)),
      modelError_(loader_.stillLoading()) {}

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
  wake_.notify_all();
  if (noThread_) deliver(RecognitionError{"Speech recognition could not start: no thread."});
}

double PocketSphinxRequest::undecodedSeconds() {
  std::lock_guard lock(mutex_);
  return undecoded_;
}

std::optional<RecognitionError> PocketSphinxRequest::modelError() {
  std::lock_guard lock(mutex_);
  return modelError_;
}

void PocketSphinxRequest::waitForHandler() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return handler_ != nullptr; });
}

void PocketSphinxRequest::deliver(RecognitionReport report) {
  loop_.post([handler = handler_, report = std::move(report)] { handler(report); });
}

void PocketSphinxRequest::deliver(const std::vector<RecognitionResult>& results) {
  for (const auto& result : results) deliver(result);
}

std::optional<PocketSphinxRequest::Chunk> PocketSphinxRequest::nextChunk() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return !queue_.empty() || ended_; });
  if (queue_.empty()) return std::nullopt;
  Chunk chunk = std::move(queue_.front());
  queue_.pop_front();
  return chunk;
}

TaskText PocketSphinxRequest::taskText(
    const std::shared_ptr<const WrittenText::ListedWords>& listed) const {
  if (!settings_.addPunctuation) return TaskText(TaskText::Style::plain, nullptr, listed);
  if (!settings_.writtenText) return TaskText(TaskText::Style::sentences, nullptr, listed);
  auto names = loadNameList(loader_.kept(), loader_.model().tag);
  return TaskText(TaskText::Style::written, std::make_shared<WrittenText>(std::move(names), listed),
                  listed);
}

void PocketSphinxRequest::failForGood(const RecognitionError& error) {
  waitForHandler();
  if (error.modelUnusable) {
    std::lock_guard lock(mutex_);
    modelError_ = error;
  }
  deliver(error);
}

void PocketSphinxRequest::recognize() {
  bool decoding = false;
  // An allocation that fails in the library, or a file it cannot bear,
  // makes it call exit(): the host hears of it as of any other failure.
  ExitGuard guard([this, &decoding] {
    failForGood(decoding ? RecognitionError{"The speech decoder failed."} : loader_.failedToLoad());
  });
  auto loaded = loader_.load(settings_.inputProfile, settings_.personal);
  if (auto* error = std::get_if<RecognitionError>(&loaded)) return failForGood(*error);
  waitForHandler();
  decoding = true;
  {
    std::lock_guard lock(mutex_);
    modelError_.reset();
  }
  LoadedModel& model = std::get<LoadedModel>(loaded);
  auto live = std::make_shared<StreamDecoder>(std::move(model.decoder));
  TaskText text = taskText(model.listed);
  SpeechFrontEnd frontEnd;
  auto ended = decodeStream(live, text, frontEnd, model);
  if (auto* error = std::get_if<RecognitionError>(&ended)) {
    deliver(*error);
    return;
  }
  // Kept before the final result goes out: the process may end right after.
  const StreamEnd& end = std::get<StreamEnd>(ended);
  const std::optional<CepstralPrior>& prior =
      frontEnd.on().value_or(false) ? model.denoisedPrior : model.prior;
  if (prior && end.speechSeconds >= kSpeechToLearnFrom) prior->store(end.cepstralMean);
  TaskText::Results last = text.finalResults();
  if (settings_.learn && !last.empty()) learnFrom(loader_.kept(), last.back().text);
  deliver(last);
}

std::variant<StreamEnd, RecognitionError> PocketSphinxRequest::decodeStream(
    const std::shared_ptr<StreamDecoder>& live, TaskText& text, SpeechFrontEnd& frontEnd,
    const LoadedModel& model) {
  StreamDecoder::Listener listener;
  if (settings_.reportPartialResults) {
    listener.hypothesis = [&](const std::string& hypothesis) { deliver(text.partial(hypothesis)); };
  }
  listener.utteranceEnd = [&](const std::string& words) { deliver(text.utteranceEnd(words)); };
  const RecognitionError failed{"The speech decoder failed."};

  Resampler resampler(kModelSampleRate);
  std::vector<int16_t> pcm;
  // Denoised audio has a mean of its own, learned on earlier runs; the
  // decoder hears nothing before the front end has decided.
  bool meanChosen = false;
  auto chooseMean = [&] {
    if (meanChosen || !frontEnd.on()) return;
    meanChosen = true;
    if (!*frontEnd.on() || !model.denoisedPrior) return;
    if (auto mean = model.denoisedPrior->load(live->decoder().cepstralSize())) {
      live->decoder().setCepstralMean(*mean, kStartWeightFrames);
    }
  };
  while (std::optional<Chunk> chunk = nextChunk()) {
    pcm.clear();
    if (!resampler.convert(chunk->sampleRate, chunk->mono, pcm)) {
      return RecognitionError{"The audio cannot be converted from " +
                              std::to_string(std::lround(chunk->sampleRate)) + " Hz."};
    }
    frontEnd.process(pcm);
    chooseMean();
    if (!live->decode(pcm, listener)) return failed;
    // Counted chunk by chunk, so that a run that stops while much is
    // queued knows how much was really left.
    std::lock_guard lock(mutex_);
    undecoded_ = std::max(0.0, undecoded_ - chunk->seconds());
  }
  pcm.clear();
  resampler.flush(pcm);
  frontEnd.process(pcm);
  frontEnd.flush(pcm);
  chooseMean();
  if (!live->decode(pcm, listener)) return failed;
  std::optional<StreamEnd> end = endStream(live, settings_.rereadWait, listener);
  if (!end) return failed;
  return std::move(*end);
}

}  // namespace velmora
