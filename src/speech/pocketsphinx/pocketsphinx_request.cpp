#include "speech/pocketsphinx/pocketsphinx_request.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "audio/resampler.h"
#include "speech/task_text.h"

namespace velmora {
namespace {

constexpr double kModelRate = 16000;
// When the audio ends in the middle of an utterance longer than this, its
// live words stand: decoding it again (about a third of its length) would
// take the final result too close to the host's final wait.
constexpr size_t kLongestRedecodeAtEnd = 6 * 16000;

}  // namespace

std::shared_ptr<PocketSphinxRequest> PocketSphinxRequest::create(MainLoop& loop,
                                                                 SpeechModel model,
                                                                 RecognitionSettings settings) {
  std::shared_ptr<PocketSphinxRequest> request(
      new PocketSphinxRequest(loop, std::move(model), settings));
  // Never joined: the process may end while they wait for audio.
  std::thread([request] { request->recognize(); }).detach();
  std::thread([request] { request->redecode(); }).detach();
  return request;
}

PocketSphinxRequest::PocketSphinxRequest(MainLoop& loop, SpeechModel model,
                                         RecognitionSettings settings)
    : loop_(loop), model_(std::move(model)), settings_(settings) {}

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

void PocketSphinxRequest::deliver(RecognitionReport report) {
  loop_.post([handler = handler_, report = std::move(report)] { handler(report); });
}

void PocketSphinxRequest::deliver(const std::vector<RecognitionResult>& results) {
  for (const auto& result : results) deliver(result);
}

void PocketSphinxRequest::redecode() {
  // Loaded right after the live decoder, which comes first since the host
  // waits for partial texts, and before any utterance ends: the first one to
  // decode again may be the last, with the host waiting for the final result.
  {
    std::unique_lock lock(mutex_);
    jobReady_.wait(lock, [this] { return liveLoaded_; });
  }
  std::unique_ptr<Decoder> decoder = Decoder::load(model_);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return !jobs_.empty() || finished_; });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Without a decoder the live words stand.
    std::string words = decoder ? decoder->decodeWhole(job.utterance.audio) : "";
    {
      std::lock_guard lock(mutex_);
      revisions_.push_back(Revision{job.index, std::move(words)});
    }
    wake_.notify_one();
  }
}

void PocketSphinxRequest::recognize() {
  std::unique_ptr<Decoder> decoder = Decoder::load(model_);
  {
    std::lock_guard lock(mutex_);
    liveLoaded_ = true;
  }
  jobReady_.notify_one();
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return handler_ != nullptr; });
  }
  if (!decoder) {
    deliver(RecognitionError{"The speech model for " + model_.tag +
                                           " could not be loaded from " + model_.acousticModel});
    return;
  }

  StreamDecoder live(std::move(decoder));
  TaskText text(settings_.addPunctuation);
  size_t pending = 0;  // utterances sent to be decoded again
  auto decodeAgain = [&](Utterance utterance, bool atEnd) {
    std::optional<size_t> index;
    deliver(text.utteranceEnd(utterance.words, index));
    if (!index) return;
    if (atEnd && utterance.audio.size() > kLongestRedecodeAtEnd) {
      deliver(text.revise(*index, ""));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(Job{*index, std::move(utterance)});
    }
    ++pending;
    jobReady_.notify_one();
  };
  StreamDecoder::Listener listener;
  if (settings_.reportPartialResults) {
    listener.hypothesis = [&](const std::string& hypothesis) { deliver(text.partial(hypothesis)); };
  }
  listener.utteranceEnd = [&](Utterance utterance) { decodeAgain(std::move(utterance), false); };

  Resampler resampler(kModelRate);
  std::vector<int16_t> pcm;
  bool ended = false;
  while (!ended || pending > 0) {
    std::deque<Chunk> chunks;
    std::deque<Revision> revisions;
    bool endNow = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] {
        return !queue_.empty() || !revisions_.empty() || (ended_ && !ended);
      });
      chunks.swap(queue_);
      revisions.swap(revisions_);
      endNow = ended_ && !ended;
    }
    for (auto& revision : revisions) {
      deliver(text.revise(revision.index, revision.words));
      --pending;
    }
    if (ended) continue;  // only revisions are still awaited
    for (const auto& chunk : chunks) {
      if (!resampler.convert(chunk.sampleRate, chunk.mono, pcm)) {
        deliver(RecognitionError{"The audio cannot be converted from " +
                                 std::to_string(std::lround(chunk.sampleRate)) + " Hz."});
        return;
      }
    }
    if (endNow) resampler.flush(pcm);
    if (!live.decode(pcm, listener)) {
      deliver(RecognitionError{"The speech decoder failed."});
      return;
    }
    pcm.clear();
    if (endNow) {
      ended = true;
      if (std::optional<Utterance> last = live.finish()) decodeAgain(std::move(*last), true);
    }
  }
  deliver(text.finalResults());
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
  }
  jobReady_.notify_one();
}

}  // namespace velmora
