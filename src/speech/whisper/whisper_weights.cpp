#include "speech/whisper/whisper_weights.h"

#include <cstring>

namespace velmora::whisper {
namespace {

// Looks tensors up and records the first failure; later lookups after a
// failure return null without a word.
class Finder {
 public:
  Finder(const neural::SafeTensors& file, std::deque<std::vector<float>>& copies)
      : file_(file), copies_(copies) {}

  // A vector of floats, copied when the file leaves it unaligned.
  const float* floats(const std::string& name, int64_t length) {
    const neural::TensorInfo* t = tensor(name, {length});
    if (!t) return nullptr;
    if (t->type != neural::ElementType::f32) {
      error_ = "tensor " + name + " is not 32-bit floats";
      return nullptr;
    }
    if (std::span<const float> values = t->floats(); !values.empty()) return values.data();
    std::vector<float>& copy = copies_.emplace_back(static_cast<size_t>(length));
    std::memcpy(copy.data(), t->bytes.data(), t->bytes.size());
    return copy.data();
  }

  // A matrix of `rows` × (the product of `cols`), floats or halves.
  neural::Matrix matrix(const std::string& name, int64_t rows, std::vector<int64_t> cols) {
    std::vector<int64_t> shape{rows};
    shape.insert(shape.end(), cols.begin(), cols.end());
    const neural::TensorInfo* t = tensor(name, shape);
    if (!t) return {};
    neural::Matrix m;
    if (t->type == neural::ElementType::f16) {
      m.type = neural::Matrix::Type::f16;
    } else if (t->type == neural::ElementType::f32 && !t->floats().empty()) {
      m.type = neural::Matrix::Type::f32;
    } else {
      error_ = "tensor " + name + " is neither aligned 32-bit floats nor halves";
      return {};
    }
    m.data = t->bytes.data();
    m.rows = static_cast<size_t>(rows);
    m.cols = static_cast<size_t>(t->elements() / rows);
    return m;
  }

  Linear linear(const std::string& name, int64_t rows, int64_t cols, bool bias = true) {
    Linear l;
    l.weight = matrix(name + ".weight", rows, {cols});
    if (bias) l.bias = floats(name + ".bias", rows);
    return l;
  }

  // A one-dimensional convolution's kernel [out, in, taps] read as a
  // linear layer of out × (in · taps).
  Linear convolution(const std::string& name, int64_t out, int64_t in, int64_t taps) {
    return {matrix(name + ".weight", out, {in, taps}), floats(name + ".bias", out)};
  }

  Norm norm(const std::string& name, int64_t width) {
    return {floats(name + ".weight", width), floats(name + ".bias", width)};
  }

  Attention attention(const std::string& name, int64_t width) {
    return {linear(name + ".q_proj", width, width), linear(name + ".k_proj", width, width, false),
            linear(name + ".v_proj", width, width), linear(name + ".out_proj", width, width)};
  }

  // The coarse copy of `name` (rows × cols), or none (rows 0) when the
  // file has no part of one.
  neural::ScaledBytes coarse(const std::string& name, int64_t rows, int64_t cols) {
    if ((!file_.find(name + kBytes) && !file_.find(name + kScales) &&
         !file_.find(name + kByteSums)) ||
        cols > static_cast<int64_t>(neural::kWidestScaledBytes)) {
      return {};
    }
    neural::ScaledBytes b;
    b.scales = floats(name + kScales, rows);
    b.byteSums = floats(name + kByteSums, rows);
    const neural::TensorInfo* t = tensor(name + kBytes, {rows, cols});
    if (!t || !b.scales || !b.byteSums) return {};
    if (t->type != neural::ElementType::i8) {
      error_ = "tensor " + name + kBytes + " is not bytes";
      return {};
    }
    b.data = reinterpret_cast<const int8_t*>(t->bytes.data());
    b.rows = static_cast<size_t>(rows);
    b.cols = static_cast<size_t>(cols);
    return b;
  }

  const std::string& error() const { return error_; }

 private:
  const neural::TensorInfo* tensor(const std::string& name, const std::vector<int64_t>& shape) {
    if (!error_.empty()) return nullptr;
    const neural::TensorInfo* t = file_.find(name);
    if (!t) {
      error_ = "the model has no tensor " + name;
      return nullptr;
    }
    if (t->shape != shape) {
      error_ = "tensor " + name + " has another shape than its configuration says";
      return nullptr;
    }
    return t;
  }

  const neural::SafeTensors& file_;
  std::deque<std::vector<float>>& copies_;
  std::string error_;
};

}  // namespace

std::variant<WhisperWeights, std::string> WhisperWeights::find(const neural::SafeTensors& file,
                                                               const WhisperConfig& c) {
  WhisperWeights w;
  w.copies = std::make_shared<std::deque<std::vector<float>>>();
  Finder f(file, *w.copies);
  const int64_t d = c.width;
  w.conv1 = f.convolution("model.encoder.conv1", d, c.melBins, 3);
  w.conv2 = f.convolution("model.encoder.conv2", d, d, 3);
  w.audioPositions = f.matrix("model.encoder.embed_positions.weight", c.audioPositions, {d});
  for (int i = 0; i < c.encoderLayers; ++i) {
    const std::string p = "model.encoder.layers." + std::to_string(i) + ".";
    w.encoder.push_back({f.norm(p + "self_attn_layer_norm", d), f.attention(p + "self_attn", d),
                         f.norm(p + "final_layer_norm", d),
                         f.linear(p + "fc1", c.encoderFeedForward, d),
                         f.linear(p + "fc2", d, c.encoderFeedForward)});
  }
  w.encoderNorm = f.norm("model.encoder.layer_norm", d);
  w.tokenEmbedding = f.matrix(kCoarseSource, c.vocabulary, {d});
  w.coarseEmbedding = f.coarse(kCoarseSource, c.vocabulary, d);
  w.textPositions = f.matrix("model.decoder.embed_positions.weight", c.textPositions, {d});
  for (int i = 0; i < c.decoderLayers; ++i) {
    const std::string p = "model.decoder.layers." + std::to_string(i) + ".";
    w.decoder.push_back({f.norm(p + "self_attn_layer_norm", d), f.attention(p + "self_attn", d),
                         f.norm(p + "encoder_attn_layer_norm", d),
                         f.attention(p + "encoder_attn", d), f.norm(p + "final_layer_norm", d),
                         f.linear(p + "fc1", c.decoderFeedForward, d),
                         f.linear(p + "fc2", d, c.decoderFeedForward)});
  }
  w.decoderNorm = f.norm("model.decoder.layer_norm", d);
  if (!f.error().empty()) return f.error();
  return w;
}

}  // namespace velmora::whisper
