// The streaming recognizer against PocketSphinx's own batch decoding of the
// same recordings, in one run: speed, latency, memory, word error rate.
//
//   bench_recognizer

#include <pocketsphinx.h>

#include <atomic>
#include <cstring>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "bench_support.h"
#include "speech/pocketsphinx/model_locator.h"
#include "speech/pocketsphinx/pocketsphinx_speech.h"
#include "speech/pocketsphinx/stream_decoder.h"
#include "support/audio_files.h"
#include "system/asio_main_loop.h"

namespace {

using velmora::AudioBuffer;

// What one pass through the streaming recognizer yields. `seconds` runs from just before the
// request starts to the final result, so it takes in whatever loading the request causes.
struct Streamed {
  std::string text;
  double seconds = 0;
  // From the latest audio appended to a result's delivery. Live hypotheses
  // and the revisions of finished utterances alike: the largest figures are
  // revisions, which come a decoding of the whole utterance after its end.
  std::vector<double> delays;
};

// Streams `buffers`, at real-time pace when `paced`.
Streamed stream(const std::vector<AudioBuffer>& buffers, bool paced) {
  // Never destroyed: the recognition thread may still be leaving its last
  // post when the final result has been handled.
  velmora::MainLoop& loop = *velmora::newAsioMainLoop().release();
  auto speech = velmora::newPocketSphinxSpeech(loop);
  auto recognizer = speech->makeRecognizer(std::string("en-US"));
  auto request = recognizer->makeRequest({.reportPartialResults = true, .addPunctuation = true});
  Streamed out;
  // Clock ticks of the newest append: the capture thread writes them while the report handler
  // reads them, hence the atomic.
  std::atomic<int64_t> lastAppend{0};
  auto start = bench::Clock::now();
  request->start([&](const velmora::RecognitionReport& report) {
    const auto* result = std::get_if<velmora::RecognitionResult>(&report);
    if (!result) return loop.quit(1);
    // Only the paced pass measures delays. Unpaced, the buffers go in as one burst, and the time
    // since the last of them says nothing about latency.
    if (paced && !result->isFinal) {
      auto now = bench::Clock::now().time_since_epoch().count();
      out.delays.push_back((now - lastAppend.load()) / 1e9);
    }
    if (result->isFinal) {
      out.text = result->text;
      out.seconds = bench::seconds(bench::Clock::now() - start);
      loop.quit(0);
    }
  });
  std::thread capture([&] {
    // Each deadline is counted from the one before, not from the time of waking, so late wake-ups
    // don't add up: 320 frames at 16 kHz move it by 20000 us.
    auto next = bench::Clock::now();
    for (const auto& buffer : buffers) {
      if (paced) std::this_thread::sleep_until(next);
      next += std::chrono::microseconds(static_cast<int64_t>(1e6 * buffer.frames() / buffer.sampleRate));
      // Stamped before the append, so that a result this buffer brings about can't be measured
      // against the buffer before it.
      lastAppend = bench::Clock::now().time_since_epoch().count();
      request->append(buffer);
    }
    request->endAudio();
  });
  loop.run();
  // The thread holds references to this function's locals, so it has to end before they go.
  capture.join();
  return out;
}

struct Batch {
  std::string text;
  double seconds = 0;
};

// Decodes the recording as a single utterance on a decoder the caller loaded beforehand. Neither
// that load nor the sample conversion is in the time.
Batch batch(ps_decoder_t* decoder, const std::vector<AudioBuffer>& buffers) {
  std::vector<int16_t> pcm;
  for (const auto& b : buffers) {
    // Full scale 1.0 becomes 32767, the largest int16_t; a factor of 32768 would overflow there.
    for (float s : b.samples) pcm.push_back(static_cast<int16_t>(std::lrint(s * 32767)));
  }
  auto start = bench::Clock::now();
  ps_start_utt(decoder);
  ps_process_raw(decoder, pcm.data(), pcm.size(), FALSE, TRUE);
  ps_end_utt(decoder);
  const char* hyp = ps_get_hyp(decoder, nullptr);
  // The hypothesis text belongs to the decoder, so it is copied out before the next recording
  // reuses it.
  return Batch{hyp ? hyp : "", bench::seconds(bench::Clock::now() - start)};
}

}  // namespace

int main() {
  ps_decoder_t* decoder = bench::packagedDecoder();
  auto refs = bench::librivoxReferences();

  auto loadStart = bench::Clock::now();
  auto model = *velmora::ModelLocator::fromEnvironment().find("en-US");
  velmora::Decoder::load(model);
  std::printf("== recognizer (librivox, streaming vs batch)\n");
  std::printf("model load: %.0f ms (included in the streaming real-time factors below)\n",
              bench::seconds(bench::Clock::now() - loadStart) * 1000);
  std::printf("%-8s %6s | %8s %9s %9s %9s %6s | %8s %6s\n", "file", "audio", "stream", "delay avg",
              "delay p95", "delay max", "WER", "batch", "WER");
  size_t refWords = 0, streamErrors = 0, batchErrors = 0;
  for (const auto& path : velmora::testing::librivoxRecordings()) {
    auto buffers = velmora::testing::loadBuffers(path);
    double audio = 0;
    for (const auto& b : buffers) audio += b.frames() / b.sampleRate;
    std::string id = bench::baseName(path);
    auto ref = bench::words(refs[id]);

    // The unpaced pass gives the real-time factor and the WER, the paced one only the delays: its
    // duration mostly follows the audio's own length.
    Streamed fast = stream(buffers, false);
    Streamed paced = stream(buffers, true);
    Batch whole = batch(decoder, buffers);
    double avg = 0, worst = 0;
    for (double d : paced.delays) {
      avg += d / paced.delays.size();
      worst = std::max(worst, d);
    }
    std::sort(paced.delays.begin(), paced.delays.end());
    // Needs the sorted order. With 40 delays the index is 38, the second largest; the division
    // rounds down, so it stays below the size.
    double p95 = paced.delays.empty() ? 0 : paced.delays[paced.delays.size() * 95 / 100];
    size_t se = bench::wordErrors(ref, bench::words(fast.text)), be = bench::wordErrors(ref, bench::words(whole.text));
    refWords += ref.size();
    streamErrors += se;
    batchErrors += be;
    std::printf("%-8s %5.1fs | RTF %4.2f %7.0fms %7.0fms %7.0fms %5.1f%% | RTF %4.2f %5.1f%%\n",
                id.substr(id.size() - 4).c_str(), audio, fast.seconds / audio, avg * 1000,
                p95 * 1000, worst * 1000, 100.0 * se / ref.size(), whole.seconds / audio, 100.0 * be / ref.size());
  }
  // Errors are pooled over all words, so long recordings weigh more: 1 error in 10 words and 5 in
  // 20 make 20%, not the 17.5% mean of the two rates.
  std::printf("overall WER: streaming %.1f%%, batch %.1f%% (%zu reference words)\n",
              100.0 * streamErrors / refWords, 100.0 * batchErrors / refWords, refWords);
  std::printf("peak memory of this process: %.1f MB\n", bench::selfPeakKiB() / 1024.0);
  return 0;
}
