#include "platform/pocketsphinx_request.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <thread>

#include "platform/resampler.h"
#include "platform/task_text.h"

namespace velmora {
namespace {

constexpr double kModelRate = 16000;
// Decoded per step: 20 ms, so that a changed hypothesis and the end of an
// utterance are seen at most that long after the audio, however much is
// queued at once.
constexpr size_t kStepSamples = 320;

ps_decoder_t* loadDecoder(const SpeechModel& model) {
  cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(),
                                 "-lm", model.languageModel.c_str(), "-dict",
                                 model.dictionary.c_str(), "-logfn", "/dev/null", nullptr);
  if (!config) return nullptr;
  ps_decoder_t* decoder = ps_init(config);
  cmd_ln_free_r(config);
  return decoder;
}

std::string hypothesis(ps_decoder_t* decoder) {
  const char* text = ps_get_hyp(decoder, nullptr);
  return text ? text : "";
}

}  // namespace

std::shared_ptr<PocketSphinxRequest> PocketSphinxRequest::create(MainLoop& loop,
                                                                 SpeechModel model) {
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

void PocketSphinxRequest::start(ResultHandler handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  wake_.notify_one();
}

void PocketSphinxRequest::deliver(std::optional<RecognitionResult> result,
                                  std::optional<RecognitionError> error) {
  loop_.post([handler = handler_, result = std::move(result), error = std::move(error)] {
    handler(result, error);
  });
}

void PocketSphinxRequest::deliver(const std::vector<RecognitionResult>& results) {
  for (const auto& result : results) deliver(result, std::nullopt);
}

void PocketSphinxRequest::recognize() {
  ps_decoder_t* decoder = loadDecoder(model_);
  bool partials = false;
  bool punctuate = false;
  {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return handler_ != nullptr; });
    partials = shouldReportPartialResults;
    punctuate = addsPunctuation;
  }
  if (!decoder) {
    deliver(std::nullopt, RecognitionError{"The speech model for " + model_.tag +
                                           " could not be loaded from " + model_.acousticModel});
    return;
  }

  TaskText text(punctuate);
  Resampler resampler(kModelRate);
  std::vector<int16_t> pcm;
  std::string lastHypothesis;
  bool inUtterance = false;
  ps_start_utt(decoder);

  // Decodes `pcm` step by step; false when the decoder failed.
  auto decode = [&]() -> bool {
    for (size_t at = 0; at < pcm.size(); at += kStepSamples) {
      size_t n = std::min(kStepSamples, pcm.size() - at);
      if (ps_process_raw(decoder, pcm.data() + at, n, FALSE, FALSE) < 0) return false;
      if (ps_get_in_speech(decoder)) {
        inUtterance = true;
        if (!partials) continue;
        std::string hyp = hypothesis(decoder);
        if (hyp == lastHypothesis) continue;
        lastHypothesis = hyp;
        deliver(text.partial(hyp));
      } else if (inUtterance) {
        // Silence after speech: the utterance is over.
        ps_end_utt(decoder);
        deliver(text.utteranceEnd(hypothesis(decoder)));
        ps_start_utt(decoder);
        inUtterance = false;
        lastHypothesis.clear();
      }
    }
    pcm.clear();
    return true;
  };

  for (;;) {
    std::deque<Chunk> chunks;
    bool ended = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || ended_; });
      chunks.swap(queue_);
      ended = ended_;
    }
    bool ok = true;
    for (const auto& chunk : chunks) {
      resampler.convert(chunk.sampleRate, chunk.mono, pcm);
      if (!(ok = decode())) break;
    }
    if (ok && ended) {
      resampler.flush(pcm);
      ok = decode();
    }
    if (!ok) {
      deliver(std::nullopt, RecognitionError{"The speech decoder failed."});
      return;
    }
    if (ended) {
      ps_end_utt(decoder);
      deliver(text.finalResults(hypothesis(decoder)));
      ps_free(decoder);
      return;
    }
  }
}

}  // namespace velmora
