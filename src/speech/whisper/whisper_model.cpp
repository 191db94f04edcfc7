#include "speech/whisper/whisper_model.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "speech/whisper/compact_weights.h"
#include "speech/whisper/greedy_decoder.h"
#include "speech/whisper/whisper_network.h"
#include "system/file_io.h"

namespace velmora::whisper {
namespace {

// The frames encoded for a window shorter than 30 s: its audio and 5 s of
// silence after it, and after an utterance of more than 7 s, as little as
// 2 s so long as the whole is 12 s.
//
// The decoder learnt to end a text where the audio gives way to padding,
// and needs enough of it to tell. With 1.28 s after the audio, tiny
// missed the end of 4 of the 5 librivox clips and repeated itself (128%
// word errors); 3 s still left 2 repeating (with tiny.en, 1 of 5); from
// 5 s on it wrote each clip as from a whole window. What counts is the
// whole window: in one of 12 s, 2 s after the audio gave base and
// tiny.en the same words as 5 s on every evaluation set.
//
// A short utterance in a window of 12 s (kLongWindow) comes out better
// still: of 30 short commands (a word or two), base wrote 4 twice after
// 5 s of silence ("Yes. Yes.") and tiny.en 8, and neither repeated one in
// 12 s, and base wrote some words of short sentences better (see
// TranscribeOptions::longWindows). Such windows cost up to twice as much,
// so a short one is read that way only when the caller can afford it, or
// again, when its text ends repeating itself.
constexpr int kSilenceAfter = 500;
constexpr int kLeastSilenceAfter = 200;
constexpr int kLongWindow = 1200;

// The text files of a model are at most a few megabytes.
constexpr size_t kLongestTextFile = 32u << 20;

std::variant<std::string, std::string> readText(const std::string& folder, const char* name) {
  const std::string path = folder + "/" + name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                  path + ": " + systemError(errno));
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kLongestTextFile) break;
  }
  ::close(fd);
  if (text.size() > kLongestTextFile) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, path + ": too large");
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, std::move(text));
}

// One window of `samples` encoded over `frames` (even, at most a whole
// window) and decoded; nothing once cancelled.
std::optional<Decoded> readWindow(const WhisperModel& model, std::span<const float> samples,
                                  int frames, const DecodingOptions& decoding) {
  frames = std::min(LogMel::kFramesPerWindow, (frames + 1) / 2 * 2);
  const WhisperConfig& c = model.config();
  std::vector<float> mel = model.mel().compute(samples, frames);
  std::vector<float> encoded = encode(c, model.weights(), mel, frames, decoding.cancelled);
  if (encoded.empty()) return std::nullopt;
  const size_t rows = static_cast<size_t>(frames) / 2;
  Decoded result = decodeWindow(c, model.weights(), model.text(), encoded, rows, decoding);
  if (result.cancelled) return std::nullopt;
  return result;
}

}  // namespace

std::variant<WhisperConfig, std::string> WhisperModel::inspect(const std::string& folder) {
  std::string texts[2];
  const char* names[] = {"config.json", "generation_config.json"};
  for (size_t i = 0; i < std::size(names); ++i) {
    auto read = readText(folder, names[i]);
    if (read.index() == 1) return std::get<1>(read);
    texts[i] = std::move(std::get<0>(read));
  }
  auto config = WhisperConfig::parse(texts[0], texts[1]);
  if (auto* error = std::get_if<std::string>(&config)) return folder + ": " + *error;
  for (const char* name :
       {"vocab.json", "merges.txt", "added_tokens.json", "preprocessor_config.json"}) {
    const std::string path = folder + "/" + name;
    if (::access(path.c_str(), R_OK) != 0) return path + ": missing";
  }
  auto file = neural::SafeTensors::open(folder + "/model.safetensors");
  if (auto* error = std::get_if<std::string>(&file)) return *error;
  auto weights =
      WhisperWeights::find(std::get<neural::SafeTensors>(file), std::get<WhisperConfig>(config));
  if (auto* error = std::get_if<std::string>(&weights)) return folder + ": " + *error;
  return config;
}

std::variant<std::shared_ptr<const WhisperModel>, std::string> WhisperModel::load(
    const std::string& folder, const KeptFiles* kept) {
  const char* names[] = {"config.json", "generation_config.json", "vocab.json",
                         "merges.txt",  "added_tokens.json",      "preprocessor_config.json"};
  std::string texts[std::size(names)];
  for (size_t i = 0; i < std::size(names); ++i) {
    auto read = readText(folder, names[i]);
    if (read.index() == 1) return std::get<1>(read);
    texts[i] = std::move(std::get<0>(read));
  }
  auto model = std::make_shared<WhisperModel>();
  auto config = WhisperConfig::parse(texts[0], texts[1]);
  if (auto* error = std::get_if<std::string>(&config)) return folder + ": " + *error;
  model->config_ = std::get<WhisperConfig>(config);
  auto text = TokenText::parse(texts[2], texts[3], texts[4]);
  if (auto* error = std::get_if<std::string>(&text)) return folder + ": " + *error;
  model->text_ = std::move(std::get<TokenText>(text));
  if (model->text_.size() > static_cast<size_t>(model->config_.vocabulary)) {
    return folder + ": the tokenizer has more tokens than the model";
  }
  auto mel = LogMel::parse(texts[5], model->config_.melBins);
  if (auto* error = std::get_if<std::string>(&mel)) return folder + ": " + *error;
  model->mel_ = std::move(std::get<LogMel>(mel));
  const std::string source = folder + "/model.safetensors";
  {
    // The hub's file is checked whole before anything reads a tensor of
    // it, then dropped: the engine decodes from the compact copy.
    auto file = neural::SafeTensors::open(source);
    if (auto* error = std::get_if<std::string>(&file)) return *error;
    CompactWeights compact = compactWeights(kept, source, std::get<neural::SafeTensors>(file));
    auto parsed = neural::SafeTensors::parse(std::move(compact.bytes));
    if (auto* error = std::get_if<std::string>(&parsed))
      return source + ": compact copy: " + *error;
    model->file_ = std::move(std::get<neural::SafeTensors>(parsed));
    model->converted_ = compact.converted;
  }
  auto weights = WhisperWeights::find(model->file_, model->config_);
  if (auto* error = std::get_if<std::string>(&weights)) return folder + ": " + *error;
  model->weights_ = std::move(std::get<WhisperWeights>(weights));
  // With a coarse copy, decoding reads the embedding's halves a few rows a
  // step: the pages that checking the file read in go back (a third of a
  // small model's weights).
  if (model->weights_.coarseEmbedding.rows > 0) {
    if (const neural::TensorInfo* t = model->file_.find(kCoarseSource)) model->file_.forget(*t);
  }
  return std::shared_ptr<const WhisperModel>(std::move(model));
}

std::optional<int> WhisperModel::languageToken(const std::string& language) const {
  if (!config_.multilingual) return language == "en" ? std::optional<int>(0) : std::nullopt;
  auto it = config_.languages.find(language);
  if (it == config_.languages.end()) return std::nullopt;
  return it->second;
}

int framesEncoded(size_t samples, const TranscribeOptions& options) {
  if (!options.realFramesOnly) return LogMel::kFramesPerWindow;
  const size_t window = static_cast<size_t>(LogMel::kFramesPerWindow) * LogMel::kHop;
  const auto audio =
      static_cast<int>((std::min(samples, window) + LogMel::kHop - 1) / LogMel::kHop);
  const int frames = options.longWindows ? std::max(kLongWindow, audio + kLeastSilenceAfter)
                                         : std::clamp(kLongWindow, audio + kLeastSilenceAfter,
                                                      audio + kSilenceAfter);
  return std::min(LogMel::kFramesPerWindow, frames);
}

std::string transcribe(const WhisperModel& model, std::span<const float> samples,
                       const TranscribeOptions& options) {
  const WhisperConfig& c = model.config();
  const size_t window = static_cast<size_t>(LogMel::kFramesPerWindow) * LogMel::kHop;
  const bool longForm = samples.size() > window;
  DecodingOptions decoding;
  if (c.multilingual) decoding.language = model.languageToken(options.language);
  decoding.timestamps = longForm;
  decoding.cancelled = options.cancelled;
  decoding.strict = options.strictSilence;
  if (!options.context.empty()) decoding.prompt = model.text().encode(" " + options.context);
  std::string text;
  size_t seek = 0;  // in samples
  while (seek < samples.size()) {
    std::span<const float> rest = samples.subspan(seek);
    const size_t heard = std::min(rest.size(), window);
    const int frames = framesEncoded(heard, options);
    // A cap on the tokens of a window well above what speech gives (about
    // 3 a second) and below what a loop does; the reference's 224 stays
    // the limit of a whole window.
    const double seconds = static_cast<double>(heard) / LogMel::kSampleRate;
    decoding.longest = std::min(224, 10 + static_cast<int>(6 * seconds));
    std::optional<Decoded> read = readWindow(model, rest, frames, decoding);
    if (read && options.strictSilence && frames < kLongWindow && endsRepeating(read->text)) {
      read = readWindow(model, rest, kLongWindow, decoding);
    }
    if (!read) break;  // cancelled
    const Decoded& result = *read;
    size_t advance = heard;
    if (!(options.strictSilence ? isNoSpeech(result) : isSilence(result))) {
      // A window of a longer recording that holds a pair of timestamps
      // (one segment's end, the next one's start) without ending on a lone
      // one was cut inside speech: what follows the last pair is read
      // again from there in the next window.
      const std::vector<int>& t = result.tokens;
      const int ts = c.firstTimestamp;
      size_t keep = t.size();
      const bool loneEnding = t.size() >= 2 && t.back() >= ts && t[t.size() - 2] < ts;
      if (longForm && heard == window && !loneEnding) {
        for (size_t i = t.size(); i-- > 1;) {
          if (t[i] >= ts && t[i - 1] >= ts) {
            keep = i;
            advance = static_cast<size_t>(t[i - 1] - ts) * 2 * LogMel::kHop;
            break;
          }
        }
        if (advance == 0) advance = heard;
      }
      std::vector<int> words;
      for (size_t i = 0; i < keep; ++i) {
        if (t[i] < c.endOfText) words.push_back(t[i]);
      }
      text += model.text().decode(words, c.endOfText);
      decoding.prompt.insert(decoding.prompt.end(), words.begin(), words.end());
    }
    seek += advance;
  }
  return text;
}

}  // namespace velmora::whisper
