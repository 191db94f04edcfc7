#include "speech/whisper/whisper_weights.h"

namespace velmora::whisper {
namespace {

// Looks tensors up and records the first failure; later lookups after a
// failure return null without a word.
class Finder {
 public:
  Finder(const neural::SafeTensors& file) : file_(file) {}

  const float* floats(const std::string& name, const std::vector<int64_t>& shape) {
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
    std::span<const float> values = t->floats();
    if (values.empty()) {
      error_ = "tensor " + name + " is not 32-bit floats";
      return nullptr;
    }
    return values.data();
  }

  Linear linear(const std::string& name, int64_t rows, int64_t cols, bool bias = true) {
    Linear l;
    l.weight = floats(name + ".weight", {rows, cols});
    if (bias) l.bias = floats(name + ".bias", {rows});
    l.rows = static_cast<size_t>(rows);
    l.cols = static_cast<size_t>(cols);
    return l;
  }

  // A one-dimensional convolution's kernel [out, in, taps] read as a
  // linear layer of out × (in · taps).
  Linear convolution(const std::string& name, int64_t out, int64_t in, int64_t taps) {
    Linear l;
    l.weight = floats(name + ".weight", {out, in, taps});
    l.bias = floats(name + ".bias", {out});
    l.rows = static_cast<size_t>(out);
    l.cols = static_cast<size_t>(in * taps);
    return l;
  }

  Norm norm(const std::string& name, int64_t width) {
    return {floats(name + ".weight", {width}), floats(name + ".bias", {width})};
  }

  Attention attention(const std::string& name, int64_t width) {
    return {linear(name + ".q_proj", width, width), linear(name + ".k_proj", width, width, false),
            linear(name + ".v_proj", width, width), linear(name + ".out_proj", width, width)};
  }

  const std::string& error() const { return error_; }

 private:
  const neural::SafeTensors& file_;
  std::string error_;
};

}  // namespace

std::variant<WhisperWeights, std::string> WhisperWeights::find(const neural::SafeTensors& file,
                                                               const WhisperConfig& c) {
  Finder f(file);
  const int64_t d = c.width;
  WhisperWeights w;
  w.conv1 = f.convolution("model.encoder.conv1", d, c.melBins, 3);
  w.conv2 = f.convolution("model.encoder.conv2", d, d, 3);
  w.audioPositions = f.floats("model.encoder.embed_positions.weight", {c.audioPositions, d});
  for (int i = 0; i < c.encoderLayers; ++i) {
    const std::string p = "model.encoder.layers." + std::to_string(i) + ".";
    w.encoder.push_back({f.norm(p + "self_attn_layer_norm", d), f.attention(p + "self_attn", d),
                         f.norm(p + "final_layer_norm", d),
                         f.linear(p + "fc1", c.encoderFeedForward, d),
                         f.linear(p + "fc2", d, c.encoderFeedForward)});
  }
  w.encoderNorm = f.norm("model.encoder.layer_norm", d);
  w.tokenEmbedding = f.floats("model.decoder.embed_tokens.weight", {c.vocabulary, d});
  w.textPositions = f.floats("model.decoder.embed_positions.weight", {c.textPositions, d});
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
