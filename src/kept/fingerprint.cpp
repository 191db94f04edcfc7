#include "kept/fingerprint.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace velmora {

std::string checksum(std::string_view data) {
  // FNV-1a over 64-bit words, then the tail byte by byte: fast enough for
  // cached files of tens of megabytes, and stable across machines of the
  // same byte order (kept files never leave the machine).
  constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t hash = 14695981039346656037ull ^ data.size();
  size_t at = 0;
  for (; at + 8 <= data.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, data.data() + at, 8);
    hash = (hash ^ word) * kPrime;
    hash ^= hash >> 29;
  }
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
