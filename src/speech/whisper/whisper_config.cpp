#include "speech/whisper/whisper_config.h"

#include <nlohmann/json.hpp>

namespace velmora::whisper {
namespace {

using nlohmann::json;

// A positive count no larger than `most`, or an error naming the field.
std::variant<int, std::string> count(const json& j, const char* key, int most) {
  if (!j.contains(key) || !j[key].is_number_integer()) return std::string("no ") + key;
  auto v = j[key].get<long long>();
  if (v <= 0 || v > most) return std::string(key) + " out of range";
  return static_cast<int>(v);
}

}  // namespace

std::variant<WhisperConfig, std::string> WhisperConfig::parse(const std::string& configText,
                                                              const std::string& generationText) {
  json config = json::parse(configText, nullptr, false);
  json generation = json::parse(generationText, nullptr, false);
  if (!config.is_object()) return std::string("config.json is not a JSON object");
  if (!generation.is_object()) return std::string("generation_config.json is not a JSON object");
  if (config.value("model_type", "") != "whisper") {
    return std::string("config.json does not describe a Whisper model");
  }

  WhisperConfig c;
  struct Field {
    int* into;
    const json* from;
    const char* key;
    int most;
  };
  const Field fields[] = {
      {&c.width, &config, "d_model", 8192},
      {&c.encoderLayers, &config, "encoder_layers", 128},
      {&c.decoderLayers, &config, "decoder_layers", 128},
      {&c.encoderHeads, &config, "encoder_attention_heads", 256},
      {&c.decoderHeads, &config, "decoder_attention_heads", 256},
      {&c.encoderFeedForward, &config, "encoder_ffn_dim", 65536},
      {&c.decoderFeedForward, &config, "decoder_ffn_dim", 65536},
      {&c.melBins, &config, "num_mel_bins", 256},
      {&c.audioPositions, &config, "max_source_positions", 1500},
      {&c.textPositions, &config, "max_target_positions", 4096},
      {&c.vocabulary, &config, "vocab_size", 1 << 20},
      {&c.endOfText, &generation, "eos_token_id", 1 << 20},
      {&c.startOfTranscript, &generation, "decoder_start_token_id", 1 << 20},
      {&c.startOfPrevious, &generation, "prev_sot_token_id", 1 << 20},
      {&c.noTimestamps, &generation, "no_timestamps_token_id", 1 << 20},
  };
  for (const Field& f : fields) {
    auto v = count(*f.from, f.key, f.most);
    if (auto* error = std::get_if<std::string>(&v)) return *error;
    *f.into = std::get<int>(v);
  }
  if (c.width % c.encoderHeads != 0 || c.width % c.decoderHeads != 0) {
    return std::string("d_model is not a multiple of the attention heads");
  }
  // The window is 30 s of 10 ms mel frames, halved by the second
  // convolution: the front end assumes exactly that.
  if (c.audioPositions != 1500) return std::string("max_source_positions is not 1500");

  // The tokens around <|notimestamps|> follow the same order in every
  // Whisper vocabulary: <|nospeech|> just before it, timestamps after.
  c.noSpeech = c.noTimestamps - 1;
  c.firstTimestamp = c.noTimestamps + 1;
  c.multilingual = generation.value("is_multilingual", false);
  if (generation.contains("task_to_id") && generation["task_to_id"].is_object()) {
    c.transcribe = generation["task_to_id"].value("transcribe", 0);
    c.translate = generation["task_to_id"].value("translate", 0);
  }
  if (c.multilingual && c.transcribe == 0) return std::string("no transcribe token");
  if (generation.contains("lang_to_id") && generation["lang_to_id"].is_object()) {
    for (const auto& [tag, id] : generation["lang_to_id"].items()) {
      // "<|en|>" -> "en"
      if (tag.size() > 4 && tag.starts_with("<|") && tag.ends_with("|>") &&
          id.is_number_integer()) {
        c.languages[tag.substr(2, tag.size() - 4)] = id.get<int>();
      }
    }
  }
  auto readList = [](const json& j, const char* key, std::vector<int>& into) {
    if (!j.contains(key) || !j[key].is_array()) return;
    for (const auto& v : j[key]) {
      if (v.is_number_integer()) into.push_back(v.get<int>());
    }
  };
  readList(generation, "suppress_tokens", c.suppressed);
  readList(generation, "begin_suppress_tokens", c.suppressedAtBegin);
  if (generation.contains("max_initial_timestamp_index") &&
      generation["max_initial_timestamp_index"].is_number_integer()) {
    c.longestInitialTimestamp = generation["max_initial_timestamp_index"].get<int>();
  }
  for (int token : {c.endOfText, c.startOfTranscript, c.startOfPrevious, c.noTimestamps,
                    c.firstTimestamp + 1500}) {
    if (token >= c.vocabulary) return std::string("a special token lies outside the vocabulary");
  }
  for (const auto& list : {&c.suppressed, &c.suppressedAtBegin}) {
    for (int token : *list) {
      if (token < 0 || token >= c.vocabulary)
        return std::string("a suppressed token is out of range");
    }
  }
  return c;
}

}  // namespace velmora::whisper
