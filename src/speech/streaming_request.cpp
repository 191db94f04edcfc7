#include "speech/streaming_request.h"

#include <cmath>
#include <utility>

#include "audio/resampler.h"
#include "audio/speech_front_end.h"
#include "speech/early_decoding.h"
#include "speech/locale_tags.h"
#include "speech/name_lists.h"
#include "speech/personal_sources.h"
#include "speech/speech_only.h"
#include "speech/task_text.h"
#include "speech/utterance_recorder.h"
#include "system/exit_guard.h"
#include "system/threads.h"

namespace velmora {
namespace {

const char* const kLateReading =
    "final wait: the last utterance was not read again in time; its words are as first heard";

}  // namespace

std::shared_ptr<StreamingRequest> StreamingRequest::create(MainLoop& loop,
                                                           std::unique_ptr<EngineLoader> loader,
                                                           RecognitionSettings settings) {
  std::shared_ptr<StreamingRequest> request(
      new StreamingRequest(loop, std::move(loader), std::move(settings)));
  bool started =
      startThread([request] { request->recognize(); },
                  [request](const std::string& what) {
                    request->failForGood(RecognitionError{"Speech recognition failed: " + what});
                  });
  // Said when the host starts listening.
  if (!started) request->noThread_ = true;
  return request;
}

StreamingRequest::StreamingRequest(MainLoop& loop, std::unique_ptr<EngineLoader> loader,
                                   RecognitionSettings settings)
    : loop_(loop),
      loader_(std::move(loader)),
      settings_(std::move(settings)),
      modelError_(loader_->stillLoading()) {}

StreamingRequest::~StreamingRequest() {
  // Whatever is still being read has nobody to go to.
  if (pass_) pass_->cancel();
}

void StreamingRequest::append(const AudioBuffer& buffer) {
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

void StreamingRequest::endAudio() {
  std::shared_ptr<SecondPass> pass;
  {
    std::lock_guard lock(mutex_);
    if (!ended_) ended_ = std::chrono::steady_clock::now();
    pass = pass_;
  }
  wake_.notify_one();
  if (pass) pass->interrupt();
}

void StreamingRequest::start(ReportHandler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  wake_.notify_all();
  if (noThread_) deliver(RecognitionError{"Speech recognition could not start: no thread."});
}

double StreamingRequest::undecodedSeconds() {
  std::lock_guard lock(mutex_);
  return undecoded_;
}

std::optional<RecognitionError> StreamingRequest::modelError() {
  std::lock_guard lock(mutex_);
  return modelError_;
}

void StreamingRequest::waitForHandler() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return handler_ != nullptr; });
}

void StreamingRequest::deliver(RecognitionReport report) {
  loop_.post([handler = handler_, report = std::move(report)] { handler(report); });
}

void StreamingRequest::deliver(const std::vector<RecognitionResult>& results) {
  for (const auto& result : results) deliver(result);
}

std::optional<WaitBudget> StreamingRequest::rereadLeft() const {
  if (!settings_.rereadWait) return std::nullopt;
  const WaitBudget wait = engineWait_.value_or(*settings_.rereadWait);
  using std::chrono::milliseconds;
  const auto since = std::chrono::duration_cast<milliseconds>(
      std::chrono::steady_clock::now() - ended_.value_or(std::chrono::steady_clock::now()));
  return WaitBudget{wait.work, std::max(milliseconds(0), wait.longest - since)};
}

bool StreamingRequest::audioWaiting() {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || ended_.has_value();
}

std::optional<StreamingRequest::Chunk> StreamingRequest::nextChunk() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return !queue_.empty() || ended_.has_value(); });
  if (queue_.empty()) return std::nullopt;
  Chunk chunk = std::move(queue_.front());
  queue_.pop_front();
  return chunk;
}

TaskText StreamingRequest::taskText(
    const std::shared_ptr<const WrittenText::ListedWords>& listed) const {
  // The composer's rules are written English: another language's text is
  // as the engine gives it.
  if (!settings_.addPunctuation || languageOf(loader_->localeTag()) != "en") {
    return TaskText(TaskText::Style::plain, nullptr, listed);
  }
  if (!settings_.writtenText) return TaskText(TaskText::Style::sentences, nullptr, listed);
  auto names = loadNameList(loader_->kept(), loader_->localeTag());
  return TaskText(TaskText::Style::written, std::make_shared<WrittenText>(std::move(names), listed),
                  listed);
}

void StreamingRequest::failForGood(const RecognitionError& error) {
  waitForHandler();
  if (error.modelUnusable) {
    std::lock_guard lock(mutex_);
    modelError_ = error;
  }
  deliver(error);
}

void StreamingRequest::recognize() {
  bool decoding = false;
  // An allocation that fails in an engine's library, or a file it cannot
  // bear, may make it call exit(): the host hears of it as of any other
  // failure.
  ExitGuard guard([this, &decoding] {
    failForGood(decoding ? RecognitionError{"The speech decoder failed."}
                         : loader_->failedToLoad());
  });
  auto loaded = loader_->load(settings_.inputProfile, settings_.personal);
  if (auto* error = std::get_if<RecognitionError>(&loaded)) return failForGood(*error);
  waitForHandler();
  decoding = true;
  {
    std::lock_guard lock(mutex_);
    modelError_.reset();
  }
  LoadedEngine& engine = std::get<LoadedEngine>(loaded);
  // Words for speech alone, whatever the engine takes for words.
  if (!engine.decoder->judgesSpeech()) {
    engine.decoder = std::make_unique<SpeechOnly>(std::move(engine.decoder));
  }
  std::shared_ptr<UtteranceDecoder> live =
      std::make_shared<UtteranceRecorder>(std::move(engine.decoder));
  {
    std::lock_guard lock(mutex_);
    engineWait_ = live->readingWait();
  }
  TaskText text = taskText(engine.listed);
  SpeechFrontEnd frontEnd;
  auto ended = decodeStream(live, text, frontEnd);
  if (auto* error = std::get_if<RecognitionError>(&ended)) {
    deliver(*error);
    return;
  }
  // Kept before the final result goes out: the process may end right after.
  const StreamEnd& end = std::get<StreamEnd>(ended);
  if (end.lesson) end.lesson(frontEnd.on().value_or(false));
  TaskText::Results last = text.finalResults();
  if (settings_.learn && !last.empty()) learnFrom(loader_->kept(), last.back().text);
  deliver(last);
}

std::variant<StreamingRequest::StreamEnd, RecognitionError> StreamingRequest::decodeStream(
    const std::shared_ptr<UtteranceDecoder>& live, TaskText& text, SpeechFrontEnd& frontEnd) {
  UtteranceDecoder::Listener listener;
  if (settings_.reportPartialResults) {
    listener.hypothesis = [&](const std::string& hypothesis) { deliver(text.partial(hypothesis)); };
  }
  listener.utteranceEnd = [&](const std::string& words) {
    std::vector<RecognitionResult> results = text.utteranceEnd(words);
    if (!results.empty()) results.back().notice = std::exchange(notice_, {});
    deliver(results);
  };
  const RecognitionError failed{"The speech decoder failed."};

  Resampler resampler(kSpeechSampleRate);
  // Converted and not decoded yet; `at` is where decoding has got to.
  std::vector<int16_t> pcm;
  size_t at = 0;
  bool allConverted = false;
  std::optional<RecognitionError> badRate;
  EarlyDecoding early(*live);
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
      undecoded_ = std::max(0.0, undecoded_ - static_cast<double>(at) / kSpeechSampleRate);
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
    // way it leans, its partials shown, but only when all that has come is
    // converted: the verdict never waits for more than a step.
    if (!frontEnd.on() && !audioWaiting()) {
      const bool leaning = frontEnd.leaningOn();
      if (early.canStep(leaning, frontEnd.held(leaning))) {
        if (!early.step(leaning, frontEnd.held(leaning), listener)) return failed;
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
        undecoded_ = std::max(0.0, undecoded_ - static_cast<double>(*taken) / kSpeechSampleRate);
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

namespace {

// A second reading of the utterance that `live` has over, or, with
// `toEnd`, of the one still open as the stream ends.
SecondPass::Reading readingAgain(const std::shared_ptr<UtteranceDecoder>& live, bool toEnd) {
  return [live, toEnd](const std::stop_token& cancel) -> std::optional<std::string> {
    std::string words;
    UtteranceDecoder::Listener keep;
    keep.utteranceEnd = [&words](const std::string& heard) { words = heard; };
    const bool ok = toEnd ? live->finish(keep, {}, cancel) : live->endUtterance(keep, {}, cancel);
    if (!ok) return std::nullopt;
    return words;
  };
}

}  // namespace

StreamingRequest::UtteranceEnd StreamingRequest::endUtterance(
    const std::shared_ptr<UtteranceDecoder>& live, const UtteranceDecoder::Listener& listener,
    const std::function<std::span<const int16_t>()>& takeRest) {
  const RecognitionError failed{"The speech decoder failed."};
  std::shared_ptr<SecondPass> pass;
  // Taken now, before the reading uses the decoder: a reading that runs
  // late still changes what is learned.
  const std::optional<std::string> firstPass = live->openWords();
  StreamEnd before{live->lesson()};
  // An engine with no words yet for the utterance has nothing to fall back
  // on: its reading is waited for.
  if (settings_.rereadWait && firstPass) pass = SecondPass::start(readingAgain(live, false));
  if (!pass) {
    bool ended = false;
    {
      std::lock_guard lock(mutex_);
      ended = ended_.has_value();
    }
    if (ended) live->hurry();
    if (!live->endUtterance(listener, {}, {})) return failed;
    return {};
  }
  {
    std::lock_guard lock(mutex_);
    pass_ = pass;
    if (ended_) pass->interrupt();
  }
  auto over = [this] {
    std::lock_guard lock(mutex_);
    pass_.reset();
  };
  if (!pass->waitOrInterrupted()) {
    live->hurry();
    // The audio ended during the reading: all of it is queued. With more
    // speech after this utterance, its words are needed to go on; without,
    // it is the stream's last, and gets what is left of the budget.
    if (live->speechAfterUtterance(takeRest())) {
      pass->wait();
    } else {
      std::optional<WaitBudget> left;
      {
        std::lock_guard lock(mutex_);
        left = rereadLeft();
      }
      if (!pass->waitWithin(*left)) {
        pass->cancel();
        over();
        if (!firstPass->empty()) notice_ = kLateReading;
        listener.utteranceEnd(*firstPass);
        return before;
      }
    }
  }
  over();
  std::optional<std::string> words = pass->words();
  if (!words) return failed;
  listener.utteranceEnd(*words);
  return {};
}

std::optional<StreamingRequest::StreamEnd> StreamingRequest::endStream(
    const std::shared_ptr<UtteranceDecoder>& live, std::optional<WaitBudget> budget,
    const UtteranceDecoder::Listener& listener) {
  std::optional<std::string> firstPass = live->openWords();
  // Taken now, before the reading uses the decoder: a reading that runs
  // late still changes what is learned.
  StreamEnd before{live->lesson()};
  std::shared_ptr<SecondPass> pass;
  live->hurry();
  if (budget && firstPass) pass = SecondPass::start(readingAgain(live, true));
  if (!pass) {
    if (!live->finish(listener, {}, {})) return std::nullopt;
    return StreamEnd{live->lesson()};
  }
  {
    std::lock_guard lock(mutex_);
    pass_ = pass;
  }
  const bool inTime = pass->waitWithin(*budget);
  {
    std::lock_guard lock(mutex_);
    pass_.reset();
  }
  std::optional<std::string> words = inTime ? pass->words() : std::nullopt;
  if (!words) {
    // Late, or the library gave up on it: the words as first heard stand.
    pass->cancel();
    if (!firstPass->empty()) notice_ = kLateReading;
    listener.utteranceEnd(*firstPass);
    return before;
  }
  listener.utteranceEnd(*words);
  return StreamEnd{live->lesson()};
}

}  // namespace velmora
