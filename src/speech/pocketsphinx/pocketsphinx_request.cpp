#include "speech/pocketsphinx/pocketsphinx_request.h"

#include <cmath>

#include "audio/resampler.h"
#include "audio/speech_front_end.h"
#include "speech/pocketsphinx/early_decoding.h"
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
    if (!ended_) ended_ = std::chrono::steady_clock::now();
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

std::optional<WaitBudget> PocketSphinxRequest::rereadLeft() const {
  if (!settings_.rereadWait) return std::nullopt;
  using std::chrono::milliseconds;
  const auto since = std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now() - ended_.value_or(std::chrono::steady_clock::now()));
  return WaitBudget{settings_.rereadWait->work,
                    std::max(milliseconds(0), settings_.rereadWait->longest - since)};
}

bool PocketSphinxRequest::audioWaiting() {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || ended_.has_value();
}

std::optional<PocketSphinxRequest::Chunk> PocketSphinxRequest::nextChunk() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return !queue_.empty() || ended_.has_value(); });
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
  // Converted and not decoded yet; `at` is where decoding has got to.
  std::vector<int16_t> pcm;
  size_t at = 0;
  bool allConverted = false;
  std::optional<RecognitionError> badRate;
  // Denoised audio has a mean of its own, learned on earlier runs.
  EarlyDecoding early(*live, model.denoisedPrior
                                 ? model.denoisedPrior->load(live->decoder().cepstralSize())
                                 : std::nullopt);
  bool earlyFailed = false;
  // Appends `chunk` converted, or, without one, all that the converters
  // hold back.
  auto convert = [&](const std::optional<Chunk>& chunk) {
    std::vector<int16_t> more;
    const bool deciding = !frontEnd.on();
    if (!chunk) {
      resampler.flush(more);
      frontEnd.process(more);
      frontEnd.flush(more);
      allConverted = true;
    } else if (resampler.convert(chunk->sampleRate, chunk->mono, more)) {
      frontEnd.process(more);
    } else {
      badRate = RecognitionError{"The audio cannot be converted from " +
                                 std::to_string(std::lround(chunk->sampleRate)) + " Hz."};
    }
    if (deciding && frontEnd.on()) {
      // Until now nothing came out: `more` is all that was held, as it was
      // held on this verdict, and on the guess the very audio that was
      // decoded early.
      std::optional<size_t> decoded = early.decided(*frontEnd.on(), listener);
      earlyFailed = !decoded;
      at = decoded.value_or(0);
      std::lock_guard lock(mutex_);
      undecoded_ = std::max(0.0, undecoded_ - static_cast<double>(at) / kModelSampleRate);
    }
    pcm.insert(pcm.end(), more.begin(), more.end());
  };
  // Called while a second pass runs: the front end has decided by then
  // (the decoder has heard speech), so converting leaves the decoder be.
  auto takeRest = [&]() -> std::span<const int16_t> {
    while (!allConverted && !badRate) convert(nextChunk());
    return std::span(pcm).subspan(at);
  };
  while (!allConverted) {
    // While the front end decides, the decoder reads what it holds the
    // way it leans, but only when all that has come is converted: the
    // verdict never waits for more than a step.
    if (!frontEnd.on() && !audioWaiting()) {
      const bool leaning = frontEnd.leaningOn();
      if (early.canStep(leaning, frontEnd.held(leaning))) {
        if (!early.step(leaning, frontEnd.held(leaning))) return failed;
        continue;
      }
    }
    convert(nextChunk());
    if (badRate) return *badRate;
    if (earlyFailed) return failed;
    while (at < pcm.size()) {
      // A step at a time, counted as it is decoded, so that a run that
      // stops while much is queued knows how much was really left.
      std::optional<size_t> taken = live->decodeToUtteranceEnd(
          std::span(pcm).subspan(at, std::min(kStepSamples, pcm.size() - at)), listener);
      if (!taken) return failed;
      at += *taken;
      {
        std::lock_guard lock(mutex_);
        undecoded_ = std::max(0.0, undecoded_ - static_cast<double>(*taken) / kModelSampleRate);
      }
      if (!live->over()) continue;
      UtteranceEnd ended = endUtterance(live, listener, takeRest);
      if (badRate) return *badRate;
      if (auto* error = std::get_if<RecognitionError>(&ended)) return *error;
      if (auto* end = std::get_if<StreamEnd>(&ended)) return std::move(*end);
    }
    pcm.clear();
    at = 0;
  }
  std::optional<WaitBudget> budget;
  {
    std::lock_guard lock(mutex_);
    undecoded_ = 0;
    budget = rereadLeft();
  }
  std::optional<StreamEnd> end = endStream(live, budget, listener);
  if (!end) return failed;
  return std::move(*end);
}

PocketSphinxRequest::UtteranceEnd PocketSphinxRequest::endUtterance(
    const std::shared_ptr<StreamDecoder>& live, const StreamDecoder::Listener& listener,
    const std::function<std::span<const int16_t>()>& takeRest) {
  const RecognitionError failed{"The speech decoder failed."};
  if (!settings_.rereadWait) {
    if (!live->endUtterance(listener)) return failed;
    return {};
  }
  // Taken now: a pass that runs late still changes the mean.
  const std::string firstPass = live->openWords().value_or("");
  StreamEnd before{live->decoder().cepstralMean(), live->speechSeconds()};
  struct Pass {
    bool ok = false;
    std::string words;
  };
  auto pass = std::make_shared<Pass>();
  {
    std::lock_guard lock(mutex_);
    passDone_ = false;
    passTime_.reset();
  }
  // The pass may outlive this request's use; it keeps the decoder alive.
  auto done = [request = weak_from_this()] {
    auto self = request.lock();
    if (!self) return;
    {
      std::lock_guard lock(self->mutex_);
      self->passDone_ = true;
    }
    self->wake_.notify_all();
  };
  const bool started = startThread(
      [live, pass, done, request = weak_from_this()] {
        if (auto self = request.lock()) {
          std::lock_guard lock(self->mutex_);
          self->passTime_ = ThreadTime::ofThisThread();
        }
        // An exit() in the library here blocks only this thread, and the
        // pass counts as failed.
        ExitGuard guard(done);
        StreamDecoder::Listener keep;
        keep.utteranceEnd = [&pass](const std::string& words) { pass->words = words; };
        pass->ok = live->endUtterance(keep);
        done();
      },
      [done](const std::string&) { done(); });
  if (!started) {
    if (!live->endUtterance(listener)) return failed;
    return {};
  }
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return passDone_ || ended_.has_value(); });
  if (!passDone_) {
    // The audio ended during the pass: all of it is queued.
    lock.unlock();
    const bool more = live->speechAfterUtterance(takeRest());
    lock.lock();
    if (more) {
      wake_.wait(lock, [this] { return passDone_; });
    } else if (!waitWithin(
                   lock, wake_, [this] { return passDone_; }, passTime_, *rereadLeft())) {
      lock.unlock();
      listener.utteranceEnd(firstPass);
      return before;
    }
  }
  lock.unlock();
  if (!pass->ok) return failed;
  listener.utteranceEnd(pass->words);
  return {};
}

}  // namespace velmora
