#include "system/huge_pages.h"

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELMORA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELMORA_SANITIZED 1
#endif

extern char** environ;

namespace velmora {

void restartWithHugePages(char** argv) {
#ifdef VELMORA_SANITIZED
  (void)argv;
#else
  constexpr std::string_view kName = "GLIBC_TUNABLES=";
  constexpr std::string_view kSetting = "glibc.malloc.hugetlb";
  // This environment, the variable replaced; this process's own is left
  // as it is, should the start fail.
  std::string tunables;
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable = *entry;
    if (!variable.starts_with(kName)) {
      environment.push_back(*entry);
      continue;
    }
    tunables = variable.substr(kName.size());
    if (tunables.find(kSetting) != std::string::npos) return;
  }
  std::string setting =
      std::string(kName) + tunables + (tunables.empty() ? "" : ":") + std::string(kSetting) + "=1";
  environment.push_back(setting.data());
  environment.push_back(nullptr);
  // By its real path: started as /proc/self/exe, the process would be
  // named "exe" in ps and top.
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof self - 1) return;
  self[length] = '\0';
  ::execve(self, argv, environment.data());
  // Still this image (the file is gone, say): on as it was.
#endif
}

}  // namespace velmora
