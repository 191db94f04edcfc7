#pragma once

#include <optional>
#include <string>

#include "kept/kept_files.h"
#include "neural/safetensors.h"
#include "system/file_bytes.h"

namespace velmora::whisper {

// The model's weights in the compact form the engine decodes from: every
// matrix in half precision, vectors (biases, norms) as 32-bit floats, laid
// out as a safetensors file. Half the memory and half the bandwidth of
// the hub's 32-bit file, and the words come out the same (the reference
// tests run on this form).
std::string compactCopy(const neural::SafeTensors& source);

// What loading the compact weights took.
struct CompactWeights {
  FileBytes bytes;
  bool converted = false;  // made now from the source; false when the kept copy served
};

// The compact weights for the safetensors file at `sourcePath` (already
// checked as `source`): the kept copy under the cache directory when one
// made from this very file (same path, inode, size and time) is whole,
// else made now and kept (written atomically, owner-only) for the next
// runs. When nothing can be kept, the copy made lives in memory. Any
// thread.
CompactWeights compactWeights(const KeptFiles* kept, const std::string& sourcePath,
                              const neural::SafeTensors& source);

}  // namespace velmora::whisper
