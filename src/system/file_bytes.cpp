#include "system/file_bytes.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

FileBytes::FileBytes(std::string text) {
  auto held = std::make_shared<const std::string>(std::move(text));
  // Viewed before the move empties `held`; the string itself stays put on the heap.
  view_ = *held;
  holder_ = std::move(held);
}

std::optional<FileBytes> FileBytes::map(int fd, size_t limit, bool populate) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  const auto size = static_cast<size_t>(st.st_size);
  if (size > limit) return std::nullopt;
  if (size == 0) return FileBytes(std::string());
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), fd, 0);
  if (at == MAP_FAILED) return std::nullopt;
  FileBytes bytes;
  bytes.holder_ = std::shared_ptr<const void>(at, [size](const void* p) {
    ::munmap(const_cast<void*>(p), size);  // NOLINT: munmap takes no const
  });
  bytes.view_ = std::string_view(static_cast<const char*>(at), size);
  bytes.mapped_ = true;
  return bytes;
}

FileBytes FileBytes::slice(size_t offset, size_t length) const {
  FileBytes part = *this;
  // substr throws when the offset is past the end, hence the clamp: of 10 bytes, offset 12 gives
  // none.
  part.view_ = view_.substr(std::min(offset, view_.size()), length);
  return part;
}

void FileBytes::forget(std::string_view part) const {
  if (!mapped_ || part.empty()) return;
  static const auto kPage = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // The mapping starts on a page: whole pages are counted from there.
  char* base =
      static_cast<char*>(const_cast<void*>(holder_.get()));  // NOLINT: madvise takes no const
  const auto offset = static_cast<size_t>(part.data() - base);
  const size_t first = (offset + kPage - 1) / kPage * kPage;
  const size_t last = (offset + part.size()) / kPage * kPage;
  // A private mapping never written to: what is dropped is the file's.
  if (first < last) ::madvise(base + first, last - first, MADV_DONTNEED);
}

}  // namespace velmora
