#include "hub/content_digest.h"

#include "hub/shared_libraries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace velmora::hub {

bool checkableEtag(std::string_view etag) {
  if (etag.size() != 40 && etag.size() != 64) return false;
  return etag.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool holdsContent(int fd, std::string_view etag) {
  if (!checkableEtag(etag)) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
  const DigestCalls* evp = digestCalls();
  if (!evp) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(evp->contextFree)> context(evp->contextNew(),
                                                                  evp->contextFree);
  const bool large = etag.size() == 64;
  if (!context || evp->init(context.get(), large ? evp->sha256() : evp->sha1(), nullptr) != 1) {
    return false;
  }
  if (!large) {
    const std::string prefix = "blob " + std::to_string(st.st_size) + std::string(1, '\0');
    evp->update(context.get(), prefix.data(), prefix.size());
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    evp->update(context.get(), buffer.data(), static_cast<size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (evp->final(context.get(), digest, &length) != 1) return false;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex == etag;
}

}  // namespace velmora::hub
