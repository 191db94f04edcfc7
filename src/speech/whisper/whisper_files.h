#pragma once

#include <string>
#include <vector>

namespace velmora::whisper {

// The files of a Whisper model repository that the engine reads, as the
// hub names them.
inline const std::vector<std::string>& modelFiles() {
  static const std::vector<std::string> files = {
      "config.json", "generation_config.json", "preprocessor_config.json", "vocab.json",
      "merges.txt",  "added_tokens.json",      "model.safetensors"};
  return files;
}

// The model that `download` fetches and `listen` looks for first when none
// is named: base is the smallest whose words are right about 19 times in
// 20 on read speech, and it decodes several times faster than it is
// spoken on one core.
inline constexpr const char* kDefaultModel = "openai/whisper-base";

}  // namespace velmora::whisper
