#pragma once

#include <functional>
#include <span>
#include <vector>

#include "speech/whisper/whisper_config.h"
#include "speech/whisper/whisper_weights.h"

namespace velmora::whisper {

// Buffers reused from layer to layer: a fresh vector of megabytes costs a
// clearing pass and a page fault every 4 KB.
struct Scratch {
  std::vector<float> h, u, y;
};

// The encoder over `frames` mel frames (an even count, at most 3000;
// `mel` is melBins rows of `frames`): frames / 2 rows of width values,
// each the audio's state at one 20 ms step; nothing once `cancelled`
// says so, which is asked between layers (a reading no longer wanted
// stops within a layer's time, not the whole encoder's). Any thread.
std::vector<float> encode(const WhisperConfig& config, const WhisperWeights& weights,
                          std::span<const float> mel, int frames,
                          const std::function<bool()>& cancelled = {});

// The decoder's state for one sequence of tokens over one encoded window:
// the keys and values of the window for each layer's cross-attention,
// computed once, and those of the tokens fed so far, so that each new
// token costs one row. One thread at a time.
class DecoderState {
 public:
  // REQUIRES: `encoded` is what encode() gave for this config and weights,
  // `rows` rows of width; both outlive this state.
  DecoderState(const WhisperConfig& config, const WhisperWeights& weights,
               std::span<const float> encoded, size_t rows);

  // Feeds `tokens` after those fed so far. Returns each one's final
  // hidden state (tokens.size() rows of width), normalised: logits() turns
  // a row into scores over the vocabulary.
  // REQUIRES: fed() + tokens.size() <= textPositions, every token in the
  // vocabulary.
  std::vector<float> feed(std::span<const int> tokens);

  // Scores over the vocabulary for one row that feed() returned.
  std::vector<float> logits(std::span<const float> hidden) const;

  // The same from the coarse copy of the output projection, in half the
  // time, and into `margins` how far each may be from logits()'s:
  // |logits()[i] − coarse[i]| ≤ margins[i]. Empty when the model has no
  // coarse copy.
  std::vector<float> coarseLogits(std::span<const float> hidden, std::vector<float>& margins) const;

  // logits()'s scores of tokens [begin, end) into those of `scores`.
  void exactLogits(std::span<const float> hidden, size_t begin, size_t end,
                   std::vector<float>& scores) const;

  // Forgets every token from `count` on, so that decoding can start over
  // from a shared prompt.
  void rewind(size_t count);

  size_t fed() const { return fed_; }

 private:
  // feed() of one token: a decoder step, on a team of threads.
  std::vector<float> feedOne(int token);

  const WhisperConfig& config_;
  const WhisperWeights& weights_;
  size_t audioRows_;
  std::vector<std::vector<float>> crossKeys_, crossValues_;  // per layer, audioRows × width
  std::vector<std::vector<float>> selfKeys_, selfValues_;    // per layer, textPositions × width
  size_t fed_ = 0;
  std::vector<float> scores_;
  Scratch scratch_;
};

}  // namespace velmora::whisper
