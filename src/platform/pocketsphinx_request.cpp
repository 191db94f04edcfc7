/*
 * Turns queued audio into recognition results on a detached thread. Callers feed append() and
 * finish with endAudio(), while recognize() loads the decoder, waits for start() to supply a
 * handler, then takes the queue in batches through resampler and decoder. The mutex covers the
 * queue, the end flag and the handler's arrival, and one condition variable signals all three.
 * Results leave through deliver(), which posts them to the main loop.
 */
#include "platform/pocketsphinx_request.h"

#include <algorithm>
#include <thread>

#include "platform/resampler.h"
#include "platform/stream_decoder.h"
#include "platform/task_text.h"

namespace velmora {
namespace {

constexpr double kModelRate = 16000;

}  // namespace

std::shared_ptr<PocketSphinxRequest> PocketSphinxRequest::create(MainLoop& loop,
                                                                 SpeechModel model) {
  // The constructor is private, out of reach of std::make_shared. The thread's own shared_ptr
  // keeps the request alive until recognize() returns, even if the caller drops it.
  std::shared_ptr<PocketSphinxRequest> request(new PocketSphinxRequest(loop, std::move(model)));
  // Never joined: the process may end while the thread waits for audio.
  std::thread([request] { request->recognize(); }).detach();
  return request;
}

PocketSphinxRequest::PocketSphinxRequest(MainLoop& loop, SpeechModel model)
    : loop_(loop), model_(std::move(model)) {}

void PocketSphinxRequest::append(const AudioBuffer& buffer) {
  if (!buffer.hasFormat() || buffer.frames() == 0) return;
  Chunk chunk{buffer.sampleRate, std::vector<float>(buffer.frames())};
  const uint32_t channels = buffer.channels;
  for (uint32_t frame = 0; frame < buffer.frames(); ++frame) {
    float sum = 0;
    for (uint32_t c = 0; c < channels; ++c) sum += buffer.samples[frame * channels + c];
    // The mean of the channels: a stereo frame of 0.5 and -0.1 becomes 0.2.
    chunk.mono[frame] = sum / static_cast<float>(channels);
  }
  {
    std::lock_guard lock(mutex_);
    // Audio after endAudio() is dropped, so the batch taken with the end flag set is the last one.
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

void PocketSphinxRequest::start(ResultHandler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  wake_.notify_one();
}

void PocketSphinxRequest::deliver(std::optional<RecognitionResult> result,
                                  std::optional<RecognitionError> error) {
  // The handler is copied into the task, which then does not need the request to exist. It is read
  // without the lock, so start() must not be called again once results flow.
  loop_.post([handler = handler_, result = std::move(result), error = std::move(error)] {
    handler(result, error);
  });
}

void PocketSphinxRequest::deliver(const std::vector<RecognitionResult>& results) {
  for (const auto& result : results) deliver(result, std::nullopt);
}

void PocketSphinxRequest::recognize() {
  std::unique_ptr<StreamDecoder> decoder = StreamDecoder::load(model_);
  bool partials = false;
  bool punctuate = false;
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return handler_ != nullptr; });
    // Read once, after the handler arrives: options must be set before start(), and later changes
    // have no effect.
    partials = shouldReportPartialResults;
    punctuate = addsPunctuation;
  }
  // A failed load is reported only here, because before start() there was no handler to tell.
  if (!decoder) {
    deliver(std::nullopt, RecognitionError{"The speech model for " + model_.tag +
                                           " could not be loaded from " + model_.acousticModel});
    return;
  }

  TaskText text(punctuate);
  StreamDecoder::Listener listener;
  if (partials) {
    listener.hypothesis = [&](const std::string& hypothesis) { deliver(text.partial(hypothesis)); };
  }
  listener.utteranceEnd = [&](const std::string& words) { deliver(text.utteranceEnd(words)); };

  Resampler resampler(kModelRate);
  std::vector<int16_t> pcm;
  for (;;) {
    std::deque<Chunk> chunks;
    bool ended = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || ended_; });
      // Taking the whole queue in one swap keeps the lock short, so append() is not held up by
      // decoding. The end flag is read under the same lock to match this batch.
      chunks.swap(queue_);
      ended = ended_;
    }
    for (const auto& chunk : chunks) resampler.convert(chunk.sampleRate, chunk.mono, pcm);
    // Must follow the last chunk, to bring out what the resampler still holds.
    if (ended) resampler.flush(pcm);
    if (!decoder->decode(pcm, listener)) {
      deliver(std::nullopt, RecognitionError{"The speech decoder failed."});
      return;
    }
    pcm.clear();
    if (ended) {
      deliver(text.finalResults(decoder->finish()));
      return;
    }
  }
}

}  // namespace velmora
