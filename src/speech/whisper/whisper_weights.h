#pragma once

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "neural/matrix.h"
#include "neural/safetensors.h"
#include "neural/scaled_bytes.h"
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

// The token embedding's name, and those that the coarse copy of it goes
// by in the compact weights: its name with these endings.
inline const std::string kCoarseSource = "model.decoder.embed_tokens.weight";
inline const std::string kBytes = ".bytes";
inline const std::string kScales = ".scales";
inline const std::string kByteSums = ".byte_sums";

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
  // The same in bytes (see scaled_bytes.h), for a quick coarse product
  // whose best rows the exact one then settles; rows 0 when the file has
  // none (the hub's own files; the compact copy adds it).
  neural::ScaledBytes coarseEmbedding;
  neural::Matrix textPositions;  // textPositions × width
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
