#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "kept/kept_files.h"
#include "neural/safetensors.h"
#include "speech/whisper/log_mel.h"
#include "speech/whisper/token_text.h"
#include "speech/whisper/whisper_config.h"
#include "speech/whisper/whisper_weights.h"

namespace velmora::whisper {

// One Whisper model loaded from a folder laid out as the hub's model
// repositories are (config.json, generation_config.json, model.safetensors,
// vocab.json, merges.txt, added_tokens.json, preprocessor_config.json).
// Read-only once loaded: any number of threads may decode with it at once.
class WhisperModel {
 public:
  // The model in `folder`, or one line that says which file is missing or
  // damaged and how. Every file is checked before it is used: a
  // truncated or foreign one is refused, never read past. The weights are
  // decoded from their compact copy (see compact_weights.h), kept through
  // `kept` when it is given.
  static std::variant<std::shared_ptr<const WhisperModel>, std::string> load(
      const std::string& folder, const KeptFiles* kept = nullptr);

  // What a look at the model in `folder` finds without reading its
  // weights: its settings, or the line that load() would give for a file
  // that is missing, foreign or cut short. For offering a model before any
  // run loads it; a few milliseconds.
  static std::variant<WhisperConfig, std::string> inspect(const std::string& folder);

  // Whether loading made the compact copy of the weights, rather than
  // finding it kept.
  bool convertedWeights() const { return converted_; }

  // Gives back the memory of the mapped weights' pages, which are read
  // again (from the page cache, as a rule) when next touched: for a model
  // that stands aside while another one reads, so that the process holds
  // one model's weights, not both. Any thread, during a reading too.
  void forgetWeights() const { file_.forgetAll(); }

  const WhisperConfig& config() const { return config_; }
  const WhisperWeights& weights() const { return weights_; }
  const TokenText& text() const { return text_; }
  const LogMel& mel() const { return mel_; }

  // The token that names `language` (an ISO 639-1 code such as "de"), or
  // nothing when the model does not know it. An English-only model knows
  // English alone, without a token: it gives 0 for "en".
  std::optional<int> languageToken(const std::string& language) const;

 private:
  WhisperConfig config_;
  neural::SafeTensors file_;
  WhisperWeights weights_;
  TokenText text_;
  LogMel mel_;
  bool converted_ = false;
};

struct TranscribeOptions {
  std::string language = "en";
  // Encode only the frames that hold audio and some seconds of silence
  // after them (5 s, down to 2 s in a window of 12 s), rather than a whole
  // 30 s window.
  bool realFramesOnly = false;
  // With realFramesOnly, a window of less than 12 s is read as one of
  // 12 s, as a short one whose text ends repeating itself is anyway: base
  // wrote short utterances better so ("ill-disposed" where it wrote
  // "ill-sposed", "birthday" for "birth day"), for up to twice the
  // encoder's time (1 s of audio is otherwise read in 6 s of frames).
  bool longWindows = false;
  // Windows judged no speech by the stricter rule of live dictation
  // (isNoSpeech) add nothing either, rather than by the reference's alone;
  // and a short one whose text ends repeating itself is read again over
  // 12 s, which reads short utterances better.
  bool strictSilence = false;
  // Text said just before the recording, which the first window goes on
  // from (the reference's initial prompt); empty for none.
  std::string context;
  std::function<bool()> cancelled;
};

// The frames encoded for the first window of `samples` (16 kHz), read
// by `options`: 3000 (30 s) unless realFramesOnly.
int framesEncoded(size_t samples, const TranscribeOptions& options);

// The text of a whole recording of 16 kHz mono samples, read as the
// reference reads long audio: 30 s windows, each cut after its last whole
// segment and the next one started there, each prompted with the text
// before it. Windows judged silent add nothing. Any thread.
std::string transcribe(const WhisperModel& model, std::span<const float> samples,
                       const TranscribeOptions& options);

}  // namespace velmora::whisper
