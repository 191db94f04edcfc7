#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmora::whisper {

// The shapes and token numbers of one Whisper model, as its repository's
// config.json and generation_config.json give them. English-only models
// have one token fewer before the special ones, so every special token is
// read from the files rather than assumed.
struct WhisperConfig {
  int width = 0;  // d_model
  int encoderLayers = 0;
  int decoderLayers = 0;
  int encoderHeads = 0;
  int decoderHeads = 0;
  int encoderFeedForward = 0;
  int decoderFeedForward = 0;
  int melBins = 0;
  int audioPositions = 0;  // encoder frames of a 30 s window
  int textPositions = 0;   // tokens the decoder can hold
  int vocabulary = 0;

  int endOfText = 0;
  int startOfTranscript = 0;
  int startOfPrevious = 0;
  int transcribe = 0;
  int translate = 0;
  int noTimestamps = 0;
  int noSpeech = 0;
  int firstTimestamp = 0;  // 0.00 s; each next one is 0.02 s later
  bool multilingual = false;
  std::map<std::string, int> languages;  // "en" -> the token of <|en|>
  std::vector<int> suppressed;           // never sampled
  std::vector<int> suppressedAtBegin;    // not sampled as the first token
  int longestInitialTimestamp = 50;      // in 0.02 s steps

  // The settings read from the two files' texts, or a line that says
  // which field is missing or out of range.
  static std::variant<WhisperConfig, std::string> parse(const std::string& config,
                                                        const std::string& generation);
};

}  // namespace velmora::whisper
