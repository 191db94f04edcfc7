#include "kept/fingerprint.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace velmora {

std::string checksum(std::string_view data) {
  // FNV-1a over 64-bit words in four interleaved lanes, then the tail byte
  // by byte: stable across machines of the same byte order (kept files
  // never leave the machine), and fast enough for kept files of hundreds
  // of megabytes, which are checked at every start: one lane is a chain of
  // dependent multiplications, four keep the multiplier busy (about 8 GB/s
  // here against 2).
  constexpr uint64_t kPrime = 1099511628211ull;
  constexpr size_t kLanes = 4;
  uint64_t lanes[kLanes];
  for (size_t i = 0; i < kLanes; ++i) lanes[i] = (14695981039346656037ull + i) ^ data.size();
  size_t at = 0;
  for (; at + 8 * kLanes <= data.size(); at += 8 * kLanes) {
    for (size_t i = 0; i < kLanes; ++i) {
      uint64_t word;
      std::memcpy(&word, data.data() + at + 8 * i, 8);
      lanes[i] = (lanes[i] ^ word) * kPrime;
      lanes[i] ^= lanes[i] >> 29;
    }
  }
  uint64_t hash = lanes[0];
  for (size_t i = 1; i < kLanes; ++i) hash = ((hash ^ lanes[i]) * kPrime) ^ (hash >> 29);
  for (; at < data.size(); ++at) hash = (hash ^ static_cast<unsigned char>(data[at])) * kPrime;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

bool Fingerprint::addFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    usable_ = false;
    return false;
  }
  identity_ += path + ' ' + std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' +
               std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
               std::to_string(st.st_mtim.tv_nsec) + ' ' + std::to_string(st.st_mode) + '\n';
  return true;
}

void Fingerprint::addText(std::string_view text) {
  identity_ += text;
  identity_ += '\n';
}

}  // namespace velmora
