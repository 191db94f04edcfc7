#include "speech/whisper/compact_weights.h"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "kept/fingerprint.h"
#include "neural/half.h"

namespace velmora::whisper {
namespace {

constexpr KeptKind kKind{"whisper-weights", 1};
// The largest Whisper model's halves are 3.1 GB.
constexpr size_t kLargest = size_t{8} << 30;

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
  nlohmann::json header = nlohmann::json::object();
  header["__metadata__"] = {{"format", "velmora-compact"}};
  size_t offset = 0;
  for (const Entry& e : order) {
    const size_t size =
        e.halve ? static_cast<size_t>(e.tensor->elements()) * 2 : e.tensor->bytes.size();
    static const char* kNames[] = {"F32", "F16", "BF16", "I8", "U8"};
    const char* type = e.halve ? "F16" : kNames[static_cast<int>(e.tensor->type)];
    header[*e.name] = {
        {"dtype", type}, {"shape", e.tensor->shape}, {"data_offsets", {offset, offset + size}}};
    offset += size;
  }
  const std::string json = header.dump();
  std::string out;
  out.reserve(8 + json.size() + offset);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((json.size() >> (8 * i)) & 0xff));
  out += json;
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
  return out;
}

CompactWeights compactWeights(const KeptFiles* kept, const std::string& sourcePath,
                              const neural::SafeTensors& source) {
  std::string relative;
  if (kept) {
    // The real file behind the hub's link: the same blob under another
    // snapshot is the same weights.
    char* real = ::realpath(sourcePath.c_str(), nullptr);
    Fingerprint fingerprint;
    fingerprint.addFile(real ? real : sourcePath);
    std::free(real);  // NOLINT: realpath's buffer
    fingerprint.addText(std::string(kKind.name) + std::to_string(kKind.version));
    if (fingerprint.usable()) relative = "whisper/" + fingerprint.key() + ".safetensors";
  }
  if (!relative.empty()) {
    if (std::optional<FileBytes> held = kept->map(XdgBase::cache, relative, kKind, kLargest)) {
      return {std::move(*held), false};
    }
  }
  std::string body = compactCopy(source);
  if (!relative.empty() && kept->write(XdgBase::cache, relative, kKind, body)) {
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
