#include "speech/whisper/greedy_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <random>

#include "speech/whisper/whisper_network.h"

namespace velmora::whisper {
namespace {

constexpr float kNever = -std::numeric_limits<float>::infinity();

// log(Σ e^x) over `values`.
float logSumExp(std::span<const float> values) {
  float top = kNever;
  for (float v : values) top = std::max(top, v);
  if (top == kNever) return kNever;
  double sum = 0;
  for (float v : values) sum += std::exp(static_cast<double>(v - top));
  return top + static_cast<float>(std::log(sum));
}

// Log-probabilities of `logits`, in place.
void logSoftmaxInPlace(std::vector<float>& logits) {
  const float total = logSumExp(logits);
  for (float& v : logits) v -= total;
}

// The reference's rules for the next token after `sampled` (the tokens
// sampled so far in this window) that depend on the tokens alone, applied
// to `logits` in place.
void maskByRules(const WhisperConfig& c, const DecodingOptions& options,
                 const std::vector<int>& sampled, std::vector<float>& logits) {
  for (int token : c.suppressed) logits[token] = kNever;
  if (sampled.empty()) {
    for (int token : c.suppressedAtBegin) logits[token] = kNever;
  }
  logits[c.noTimestamps] = kNever;
  // Without timestamps none may be sampled: the prompt asked for none.
  if (!options.timestamps) {
    std::fill(logits.begin() + c.firstTimestamp, logits.end(), kNever);
    return;
  }
  const auto begin = logits.begin();
  const int ts = c.firstTimestamp;
  const bool lastWasTimestamp = !sampled.empty() && sampled.back() >= ts;
  const bool penultimateWasTimestamp = sampled.size() < 2 || sampled[sampled.size() - 2] >= ts;
  if (lastWasTimestamp) {
    if (penultimateWasTimestamp) {
      std::fill(begin + ts, logits.end(), kNever);  // a pair is closed: text next
    } else {
      std::fill(begin, begin + c.endOfText, kNever);  // a pair is open: close it or end
    }
  }
  int lastTimestamp = -1;
  for (int token : sampled) {
    if (token >= ts) lastTimestamp = token;
  }
  if (lastTimestamp >= 0) {
    // Never back in time, and a segment of no length only as the closing
    // half of a pair.
    const int from =
        lastWasTimestamp && !penultimateWasTimestamp ? lastTimestamp : lastTimestamp + 1;
    std::fill(begin + ts, begin + from, kNever);
  }
  if (sampled.empty()) {
    std::fill(begin, begin + ts, kNever);
    const int lastAllowed = ts + c.longestInitialTimestamp;
    if (lastAllowed + 1 < static_cast<int>(logits.size())) {
      std::fill(begin + lastAllowed + 1, logits.end(), kNever);
    }
  }
}

// The rule that depends on the scores: when time is likelier in sum than
// any one word, it is time.
void timeRule(const WhisperConfig& c, const DecodingOptions& options, std::vector<float>& logits) {
  if (!options.timestamps) return;
  const auto begin = logits.begin();
  const int ts = c.firstTimestamp;
  std::vector<float> logProbabilities = logits;
  logSoftmaxInPlace(logProbabilities);
  const float time = logSumExp(std::span<const float>(logProbabilities).subspan(ts));
  const float word = *std::max_element(logProbabilities.begin(), logProbabilities.begin() + ts);
  if (time > word) std::fill(begin, begin + ts, kNever);
}

// Scores tokens [begin, end) exactly where the coarse ones in `logits`
// leave it open which of them is the best: each token that the rules
// allow and whose score plus margin reaches the best score less its
// margin. The others cannot be the best, whatever their exact scores.
void settle(const DecoderState& state, std::span<const float> row,
            const std::vector<float>& margins, size_t begin, size_t end,
            std::vector<float>& logits) {
  float best = kNever;
  for (size_t i = begin; i < end; ++i) {
    if (logits[i] != kNever) best = std::max(best, logits[i] - margins[i]);
  }
  if (best == kNever) return;
  for (size_t i = begin; i < end; ++i) {
    if (logits[i] != kNever && logits[i] + margins[i] >= best)
      state.exactLogits(row, i, i + 1, logits);
  }
}

// The next token's scores after `sampled` with the rules applied: from
// the output projection's coarse copy where the model has one, exact
// wherever they could decide what is picked (the best text token, the
// best time token; all time tokens when the rule that sums them applies),
// so that greedy decoding picks what exact scores pick. The rest are
// within their margins, which moves a log-probability by far less than
// the checks on them could notice.
std::vector<float> stepScores(const WhisperConfig& c, const DecodingOptions& options,
                              const DecoderState& state, std::span<const float> row,
                              const std::vector<int>& sampled) {
  std::vector<float> margins;
  std::vector<float> logits = state.coarseLogits(row, margins);
  if (logits.empty()) {
    logits = state.logits(row);
    maskByRules(c, options, sampled, logits);
    timeRule(c, options, logits);
    return logits;
  }
  maskByRules(c, options, sampled, logits);
  const auto ts = static_cast<size_t>(c.firstTimestamp);
  settle(state, row, margins, 0, ts, logits);
  if (options.timestamps) {
    std::vector<float> exact(logits.size());
    state.exactLogits(row, ts, logits.size(), exact);
    for (size_t i = ts; i < logits.size(); ++i) {
      if (logits[i] != kNever) logits[i] = exact[i];
    }
  }
  timeRule(c, options, logits);
  return logits;
}

// The probability of no speech from the first step's row: the token's
// exact score against all of them, the likeliest exact.
float noSpeechProbability(const WhisperConfig& c, const DecoderState& state,
                          std::span<const float> row) {
  std::vector<float> margins;
  std::vector<float> logits = state.coarseLogits(row, margins);
  if (logits.empty()) {
    logits = state.logits(row);
  } else {
    settle(state, row, margins, 0, logits.size(), logits);
    const auto token = static_cast<size_t>(c.noSpeech);
    state.exactLogits(row, token, token + 1, logits);
  }
  logSoftmaxInPlace(logits);
  return std::exp(logits[c.noSpeech]);
}

int pick(const std::vector<float>& logits, float temperature, std::mt19937& random) {
  if (temperature <= 0) {
    return static_cast<int>(std::max_element(logits.begin(), logits.end()) - logits.begin());
  }
  std::vector<double> weights(logits.size());
  const float top = *std::max_element(logits.begin(), logits.end());
  for (size_t i = 0; i < logits.size(); ++i) {
    weights[i] = logits[i] == kNever ? 0 : std::exp((logits[i] - top) / temperature);
  }
  std::discrete_distribution<int> choose(weights.begin(), weights.end());
  return choose(random);
}

// One pass at one temperature, from the prompt on.
Decoded decodeOnce(const WhisperConfig& c, const TokenText& text, DecoderState& state,
                   const std::vector<int>& start, size_t transcriptAt,
                   const DecodingOptions& options, float temperature, std::mt19937& random) {
  Decoded result;
  result.temperature = temperature;
  state.rewind(0);
  std::vector<float> hidden = state.feed(start);
  const auto width = static_cast<size_t>(c.width);
  result.noSpeechProbability = noSpeechProbability(
      c, state, std::span<const float>(hidden).subspan(transcriptAt * width, width));
  // No speech by the strict rule, whatever would be sampled: nothing is.
  if (options.strict && result.noSpeechProbability > kNoSpeech) return result;
  std::span<const float> last =
      std::span<const float>(hidden).subspan((start.size() - 1) * width, width);
  std::vector<float> lastRow(last.begin(), last.end());
  double sumLogProbability = 0;
  const auto room = static_cast<int>(c.textPositions - start.size());
  const int longest = std::min(options.longest, room);
  for (int step = 0; step < longest; ++step) {
    if (options.cancelled && options.cancelled()) {
      result.cancelled = true;
      return result;
    }
    std::vector<float> logits = stepScores(c, options, state, lastRow, result.tokens);
    const int token = pick(logits, temperature, random);
    std::vector<float> logProbabilities = logits;
    logSoftmaxInPlace(logProbabilities);
    sumLogProbability += logProbabilities[token];
    if (token == c.endOfText) break;
    result.tokens.push_back(token);
    if (step + 1 == longest) break;
    const int next[] = {token};
    lastRow = state.feed(next);
  }
  result.averageLogProbability =
      static_cast<float>(sumLogProbability / static_cast<double>(result.tokens.size() + 1));
  result.text = text.decode(result.tokens, c.endOfText);
  result.compressionRatio = compressionRatio(result.text);
  return result;
}

}  // namespace

float compressionRatio(const std::string& text) {
  if (text.empty()) return 0;
  uLongf size = compressBound(text.size());
  std::vector<Bytef> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(),
                Z_DEFAULT_COMPRESSION) != Z_OK ||
      size == 0) {
    return 0;
  }
  return static_cast<float>(text.size()) / static_cast<float>(size);
}

namespace {

// A text's words, in lower case without marks.
std::vector<std::string> plainWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i <= text.size(); ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else if (std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) || c == '\'') {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return words;
}

// Whether words[at, at + times · n) is one phrase of n words said `times`
// times.
bool saidOver(const std::vector<std::string>& words, size_t at, size_t n, size_t times) {
  for (size_t k = 0; k < (times - 1) * n; ++k) {
    if (words[at + k] != words[at + n + k]) return false;
  }
  return true;
}

}  // namespace

bool repeatsItself(const std::string& text) {
  const std::vector<std::string> words = plainWords(text);
  for (size_t n = 1; 2 * n <= words.size(); ++n) {
    const size_t times = n >= 4 ? 2 : 3;
    for (size_t at = 0; at + times * n <= words.size(); ++at) {
      if (saidOver(words, at, n, times)) return true;
    }
  }
  return false;
}

bool endsRepeating(const std::string& text) {
  const std::vector<std::string> words = plainWords(text);
  for (size_t n = 1; 2 * n <= words.size(); ++n) {
    if (saidOver(words, words.size() - 2 * n, n, 2)) return true;
  }
  return false;
}

bool isSilence(const Decoded& result) {
  return result.noSpeechProbability > kNoSpeech &&
         result.averageLogProbability < kLeastLogProbability;
}

bool isNoSpeech(const Decoded& result) {
  // The reference's silence is a no-speech probability above kNoSpeech
  // too: this rule takes it in.
  return result.noSpeechProbability > kNoSpeech ||
         (result.unsure && result.noSpeechProbability > kUnsureNoSpeech);
}

Decoded decodeWindow(const WhisperConfig& c, const WhisperWeights& weights, const TokenText& text,
                     std::span<const float> encoded, size_t rows, const DecodingOptions& options) {
  std::vector<int> start;
  if (!options.prompt.empty()) {
    start.push_back(c.startOfPrevious);
    const size_t keep =
        std::min(options.prompt.size(), static_cast<size_t>(c.textPositions / 2 - 1));
    start.insert(start.end(), options.prompt.end() - static_cast<ptrdiff_t>(keep),
                 options.prompt.end());
  }
  const size_t transcriptAt = start.size();
  start.push_back(c.startOfTranscript);
  if (c.multilingual) {
    start.push_back(options.language.value_or(c.languages.count("en") ? c.languages.at("en") : 0));
    start.push_back(c.transcribe);
  }
  if (!options.timestamps) start.push_back(c.noTimestamps);

  DecoderState state(c, weights, encoded, rows);
  std::mt19937 random(0);
  Decoded result;
  for (float temperature : {0.f, 0.2f, 0.4f, 0.6f, 0.8f, 1.f}) {
    result = decodeOnce(c, text, state, start, transcriptAt, options, temperature, random);
    if (result.cancelled) break;
    bool again = result.compressionRatio > kMostCompression ||
                 result.averageLogProbability < kLeastLogProbability ||
                 (options.strict && repeatsItself(result.text));
    // No speech is not tried again: music read as lyrics at every
    // temperature took seconds to come to nothing.
    if (isSilence(result) || (options.strict && result.noSpeechProbability > kNoSpeech)) {
      return result;
    }
    if (!again) return result;
  }
  result.unsure = !result.cancelled;
  return result;
}

}  // namespace velmora::whisper
