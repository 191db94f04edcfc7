#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "system/file_bytes.h"

namespace velmora::neural {

enum class ElementType { f32, f16, bf16, i8, u8 };

// Bytes per element of `type`.
size_t elementSize(ElementType type);

// One tensor of a checked file: where its bytes are and how they read.
struct TensorInfo {
  ElementType type;
  std::vector<int64_t> shape;
  std::string_view bytes;  // inside the file's mapping; exactly as long as the shape says

  int64_t elements() const;
  // The values as 32-bit floats, when the type is f32 and the bytes are
  // aligned for them; empty otherwise.
  std::span<const float> floats() const;
};

// A file in the safetensors layout: an 8-byte little-endian length N, N
// bytes of JSON naming each tensor's type, shape and byte range, then the
// packed data. Every name is checked against the file before a caller sees
// it, since a library that trusted the header would read past a truncated
// file or hand out overlapping tensors:
//   - N leaves room for the header in the file and the header is a JSON
//     object of tensors with known types and non-negative shapes;
//   - each tensor's range is as long as its shape times its element size,
//     lies within the data, and overlaps no other;
//   - the ranges cover the data exactly (nothing hidden after them).
class SafeTensors {
 public:
  // The checked file, or a line that says what is wrong with it. The
  // mapping is kept for as long as any copy of the result lives.
  static std::variant<SafeTensors, std::string> open(const std::string& path);
  // The same check on bytes already held.
  static std::variant<SafeTensors, std::string> parse(FileBytes bytes);

  // The tensor named `name`, or nothing.
  const TensorInfo* find(const std::string& name) const;
  const std::map<std::string, TensorInfo>& tensors() const { return tensors_; }
  // Gives back the memory of `tensor`'s bytes once read, as
  // FileBytes::forget does; they stay readable.
  void forget(const TensorInfo& tensor) const { bytes_.forget(tensor.bytes); }
  // The same for every byte of the file.
  void forgetAll() const { bytes_.forget(bytes_.view()); }
  // The free-form "__metadata__" strings of the header.
  const std::map<std::string, std::string>& metadata() const { return metadata_; }

 private:
  FileBytes bytes_;
  std::map<std::string, TensorInfo> tensors_;
  std::map<std::string, std::string> metadata_;
};

}  // namespace velmora::neural
