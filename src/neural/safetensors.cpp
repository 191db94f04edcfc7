#include "neural/safetensors.h"

#include "system/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

namespace velmora::neural {
namespace {

// Real headers are tens of kilobytes; a length beyond this is a damaged
// or foreign file, and reading it would only cost memory.
constexpr uint64_t kLongestHeader = 100u << 20;

std::optional<ElementType> typeNamed(const std::string& name) {
  if (name == "F32") return ElementType::f32;
  if (name == "F16") return ElementType::f16;
  if (name == "BF16") return ElementType::bf16;
  if (name == "I8") return ElementType::i8;
  if (name == "U8") return ElementType::u8;
  return std::nullopt;
}

}  // namespace

size_t elementSize(ElementType type) {
  switch (type) {
    case ElementType::f32: return 4;
    case ElementType::f16:
    case ElementType::bf16: return 2;
    case ElementType::i8:
    case ElementType::u8: return 1;
  }
  return 1;
}

int64_t TensorInfo::elements() const {
  int64_t n = 1;
  for (int64_t d : shape) n *= d;
  return n;
}

std::span<const float> TensorInfo::floats() const {
  if (type != ElementType::f32 || reinterpret_cast<uintptr_t>(bytes.data()) % alignof(float) != 0) {
    return {};
  }
  return {reinterpret_cast<const float*>(bytes.data()), bytes.size() / sizeof(float)};
}

std::variant<SafeTensors, std::string> SafeTensors::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return path + ": " + systemError(errno);
  // Not read in: checking the header touches its pages alone, and a
  // caller that never reads a tensor pays nothing for it.
  std::optional<FileBytes> bytes =
      FileBytes::map(fd, std::numeric_limits<size_t>::max(), /*populate=*/false);
  ::close(fd);
  if (!bytes) return path + ": not a regular file that can be mapped";
  auto parsed = parse(std::move(*bytes));
  if (auto* error = std::get_if<std::string>(&parsed)) return path + ": " + *error;
  return parsed;
}

std::variant<SafeTensors, std::string> SafeTensors::parse(FileBytes bytes) {
  std::string_view all = bytes.view();
  if (all.size() < 8) return std::string("shorter than a safetensors header");
  uint64_t headerLength = 0;
  for (int i = 7; i >= 0; --i) headerLength = headerLength << 8 | static_cast<uint8_t>(all[i]);
  if (headerLength > kLongestHeader || headerLength > all.size() - 8) {
    return std::string("its header runs past the end of the file");
  }
  nlohmann::json header =
      nlohmann::json::parse(all.substr(8, headerLength), nullptr, /*allow_exceptions=*/false);
  if (!header.is_object()) return std::string("its header is not a JSON object");
  std::string_view data = all.substr(8 + headerLength);

  SafeTensors file;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (const auto& [name, entry] : header.items()) {
    if (name == "__metadata__") {
      if (!entry.is_object()) return std::string("its metadata is not an object");
      for (const auto& [key, value] : entry.items()) {
        if (value.is_string()) file.metadata_[key] = value.get<std::string>();
      }
      continue;
    }
    const std::string what = "tensor " + name + ": ";
    if (!entry.is_object() || !entry.contains("dtype") || !entry["dtype"].is_string() ||
        !entry.contains("shape") || !entry["shape"].is_array() || !entry.contains("data_offsets") ||
        !entry["data_offsets"].is_array() || entry["data_offsets"].size() != 2) {
      return what + "not described by dtype, shape and data_offsets";
    }
    std::optional<ElementType> type = typeNamed(entry["dtype"].get<std::string>());
    if (!type) return what + "unknown type " + entry["dtype"].get<std::string>();
    TensorInfo info{*type, {}, {}};
    uint64_t count = 1;
    for (const auto& d : entry["shape"]) {
      if (!d.is_number_unsigned()) return what + "a dimension that is not a count";
      auto n = d.get<uint64_t>();
      if (n != 0 && count > (uint64_t{1} << 48) / n) return what + "too many elements";
      count *= n;
      info.shape.push_back(static_cast<int64_t>(n));
    }
    const auto& offsets = entry["data_offsets"];
    if (!offsets[0].is_number_unsigned() || !offsets[1].is_number_unsigned()) {
      return what + "offsets that are not counts";
    }
    auto begin = offsets[0].get<uint64_t>();
    auto end = offsets[1].get<uint64_t>();
    if (begin > end || end > data.size()) return what + "its data runs past the end of the file";
    if (end - begin != count * elementSize(*type))
      return what + "its data is not as long as its shape";
    info.bytes = data.substr(begin, end - begin);
    ranges.emplace_back(begin, end);
    file.tensors_.emplace(name, std::move(info));
  }
  std::sort(ranges.begin(), ranges.end());
  uint64_t covered = 0;
  for (const auto& [begin, end] : ranges) {
    if (begin < covered) return std::string("two tensors share bytes");
    if (begin > covered) return std::string("bytes between tensors belong to none");
    covered = end;
  }
  if (covered != data.size()) return std::string("bytes after the last tensor belong to none");
  file.bytes_ = std::move(bytes);
  return file;
}

const TensorInfo* SafeTensors::find(const std::string& name) const {
  auto it = tensors_.find(name);
  return it == tensors_.end() ? nullptr : &it->second;
}

}  // namespace velmora::neural
