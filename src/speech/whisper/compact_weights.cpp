#include "speech/whisper/compact_weights.h"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "kept/fingerprint.h"
#include "neural/half.h"
#include "neural/scaled_bytes.h"
#include "speech/whisper/whisper_weights.h"

namespace velmora::whisper {
namespace {

// Version 2 added the coarse copy of the output projection.
constexpr KeptKind kKind{"whisper-weights", 2};
// The largest Whisper model's halves are 3.1 GB.
constexpr size_t kLargest = size_t{8} << 30;

// The coarse copy of the token embedding (see whisper_weights.h), made
// from the halves the engine decodes from, so that its margins hold
// against those.
struct Coarse {
  std::vector<int8_t> bytes;
  std::vector<float> scales, byteSums;
  std::vector<int64_t> shape;
};

std::optional<Coarse> coarseCopy(const neural::TensorInfo& tensor) {
  if (tensor.shape.size() != 2 ||
      (tensor.type != neural::ElementType::f32 && tensor.type != neural::ElementType::f16)) {
    return std::nullopt;
  }
  const auto rows = static_cast<size_t>(tensor.shape[0]);
  const auto cols = static_cast<size_t>(tensor.shape[1]);
  Coarse c;
  c.shape = tensor.shape;
  c.bytes.resize(rows * cols);
  c.scales.resize(rows);
  c.byteSums.resize(rows);
  std::vector<float> row(cols);
  for (size_t r = 0; r < rows; ++r) {
    for (size_t k = 0; k < cols; ++k) {
      const size_t i = r * cols + k;
      if (tensor.type == neural::ElementType::f32) {
        float value;
        std::memcpy(&value, tensor.bytes.data() + 4 * i, 4);
        row[k] = neural::halfToFloat(neural::floatToHalf(value));
      } else {
        uint16_t half;
        std::memcpy(&half, tensor.bytes.data() + 2 * i, 2);
        row[k] = neural::halfToFloat(half);
      }
    }
    c.scales[r] = neural::toScaledBytes(row.data(), cols, &c.bytes[r * cols]);
    c.byteSums[r] = neural::byteSum(&c.bytes[r * cols], cols);
  }
  return c;
}

std::string_view bytesOf(const std::vector<float>& v) {
  return {reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float)};
}

}  // namespace

std::string compactCopy(const neural::SafeTensors& source) {
  // Vectors first: their floats then sit at offsets that are multiples of
  // 4 from the data's start, and the halves after them.
  struct Entry {
    const std::string* name;
    const neural::TensorInfo* tensor;
    bool halve;
  };
  std::vector<Entry> order;
  for (bool halve : {false, true}) {
    for (const auto& [name, tensor] : source.tensors()) {
      const bool matrix = tensor.shape.size() >= 2 && tensor.type == neural::ElementType::f32;
      if (matrix == halve) order.push_back({&name, &tensor, halve});
    }
  }
  std::optional<Coarse> coarse;
  if (const neural::TensorInfo* embedding = source.find(kCoarseSource)) {
    coarse = coarseCopy(*embedding);
  }
  nlohmann::json header = nlohmann::json::object();
  header["__metadata__"] = {{"format", "velmora-compact"}};
  size_t offset = 0;
  const auto describe = [&](const std::string& name, const char* type,
                            const std::vector<int64_t>& shape, size_t size) {
    header[name] = {{"dtype", type}, {"shape", shape}, {"data_offsets", {offset, offset + size}}};
    offset += size;
  };
  // The coarse copy's vectors before the halves, its bytes after them.
  if (coarse) {
    describe(kCoarseSource + kScales, "F32", {coarse->shape[0]}, coarse->scales.size() * 4);
    describe(kCoarseSource + kByteSums, "F32", {coarse->shape[0]}, coarse->byteSums.size() * 4);
  }
  for (const Entry& e : order) {
    const size_t size =
        e.halve ? static_cast<size_t>(e.tensor->elements()) * 2 : e.tensor->bytes.size();
    static const char* kNames[] = {"F32", "F16", "BF16", "I8", "U8"};
    const char* type = e.halve ? "F16" : kNames[static_cast<int>(e.tensor->type)];
    describe(*e.name, type, e.tensor->shape, size);
  }
  if (coarse) describe(kCoarseSource + kBytes, "I8", coarse->shape, coarse->bytes.size());
  const std::string json = header.dump();
  std::string out;
  out.reserve(8 + json.size() + offset);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((json.size() >> (8 * i)) & 0xff));
  out += json;
  if (coarse) {
    out += bytesOf(coarse->scales);
    out += bytesOf(coarse->byteSums);
  }
  for (const Entry& e : order) {
    // Read once: the source's pages go as soon as they are, so that making
    // the copy holds the copy alone, not the source file's size besides.
    if (!e.halve) {
      out.append(e.tensor->bytes);
      source.forget(*e.tensor);
      continue;
    }
    const std::string_view bytes = e.tensor->bytes;
    const size_t count = bytes.size() / 4;
    const size_t at = out.size();
    out.resize(at + 2 * count);
    for (size_t i = 0; i < count; ++i) {
      float value;
      std::memcpy(&value, bytes.data() + 4 * i, 4);
      const uint16_t half = neural::floatToHalf(value);
      std::memcpy(out.data() + at + 2 * i, &half, 2);
    }
    source.forget(*e.tensor);
  }
  if (coarse) {
    out.append(reinterpret_cast<const char*>(coarse->bytes.data()), coarse->bytes.size());
  }
  return out;
}

CompactWeights compactWeights(const KeptFiles* kept, const std::string& sourcePath,
                              const neural::SafeTensors& source) {
  // The kept copy's name for a version of the copy: empty when the
  // source cannot be told apart from another.
  const auto nameFor = [&sourcePath](int version) -> std::string {
    // The real file behind the hub's link: the same blob under another
    // snapshot is the same weights.
    char* real = ::realpath(sourcePath.c_str(), nullptr);
    Fingerprint fingerprint;
    fingerprint.addFile(real ? real : sourcePath);
    std::free(real);  // NOLINT: realpath's buffer
    fingerprint.addText(std::string(kKind.name) + std::to_string(version));
    return fingerprint.usable() ? "whisper/" + fingerprint.key() + ".safetensors" : "";
  };
  const std::string relative = kept ? nameFor(kKind.version) : "";
  if (!relative.empty()) {
    if (std::optional<FileBytes> held = kept->map(XdgBase::cache, relative, kKind, kLargest)) {
      return {std::move(*held), false};
    }
  }
  std::string body = compactCopy(source);
  if (!relative.empty() && kept->write(XdgBase::cache, relative, kKind, body)) {
    // A copy of an earlier version is never read again: its hundreds of
    // megabytes go.
    for (int version = 1; version < kKind.version; ++version) {
      if (const std::string old = nameFor(version); !old.empty()) {
        kept->remove(XdgBase::cache, old);
      }
    }
    // Mapped from the file just written, so that its pages are the page
    // cache's; the copy in memory goes first, or both would be held.
    std::string().swap(body);
    if (std::optional<FileBytes> held = kept->map(XdgBase::cache, relative, kKind, kLargest)) {
      return {std::move(*held), true};
    }
    body = compactCopy(source);
  }
  return {FileBytes(std::move(body)), true};
}

}  // namespace velmora::whisper
