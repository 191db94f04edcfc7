#pragma once

#include <optional>
#include <string>
#include <variant>

namespace velmora::whisper {

// Where the Whisper model comes from: `named` is a folder laid out as the
// hub's repositories are, or the name of one ("openai/whisper-tiny") in the
// hub's cache; unset, the default model (kDefaultModel) in the cache.
struct ModelChoice {
  std::optional<std::string> named;
};

// The chosen model's folder (index 0), or why there is none (index 1): a
// sentence for standard error, which says how to fetch a missing model.
// Any thread.
std::variant<std::string, std::string> findModel(const ModelChoice& choice);

// The hub's next smaller model of the one chosen, when it is in the same
// cache, for a machine too busy for the chosen one (see WhisperReader),
// to read `language` (an ISO 639-1 code): openai/whisper-base →
// openai/whisper-tiny, or openai/whisper-tiny.en when it is there and the
// language is English; an English-only one to an English-only one. None
// for another repository or the smallest. Any thread.
std::optional<std::string> findSmallerModel(const ModelChoice& choice, const std::string& language);

}  // namespace velmora::whisper
