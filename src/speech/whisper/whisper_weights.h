#pragma once

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "neural/matrix.h"
#include "neural/safetensors.h"
#include "speech/whisper/whisper_config.h"

namespace velmora::whisper {

// A linear layer: a weight of `rows` outputs by `cols` inputs, and a bias
// of `rows` values or none.
struct Linear {
  neural::Matrix weight;
  const float* bias = nullptr;
};

struct Norm {
  const float* gain = nullptr;
  const float* bias = nullptr;
};

struct Attention {
  Linear query, key, value, out;  // key has no bias
};

struct EncoderLayer {
  Norm attentionNorm;
  Attention attention;
  Norm feedForwardNorm;
  Linear up, down;  // fc1, fc2
};

struct DecoderLayer {
  Norm selfNorm;
  Attention self;
  Norm crossNorm;
  Attention cross;
  Norm feedForwardNorm;
  Linear up, down;
};

// Every tensor of a model, found by name in its file and checked against
// the configuration's shapes: a file of another size or architecture is
// refused here, before any product reads past a tensor.
struct WhisperWeights {
  Linear conv1;                   // width × (melBins · 3), the kernel's taps innermost
  Linear conv2;                   // width × (width · 3)
  neural::Matrix audioPositions;  // audioPositions × width
  std::vector<EncoderLayer> encoder;
  Norm encoderNorm;

  neural::Matrix tokenEmbedding;  // vocabulary × width; also the output projection
  neural::Matrix textPositions;   // textPositions × width
  std::vector<DecoderLayer> decoder;
  Norm decoderNorm;

  // Vectors that were copied to be aligned for floats.
  std::shared_ptr<std::deque<std::vector<float>>> copies;

  // The weights of `file` in the names that the hub's Whisper models use,
  // or a line naming the first tensor that is missing, of another type or
  // shape. Matrices may be 32-bit floats or halves, vectors are floats.
  // The matrices are read in place: `file` must outlive the result.
  static std::variant<WhisperWeights, std::string> find(const neural::SafeTensors& file,
                                                        const WhisperConfig& config);
};

}  // namespace velmora::whisper
