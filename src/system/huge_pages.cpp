#include "system/huge_pages.h"

#include <unistd.h>

#include <array>
#include <optional>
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

std::optional<std::string> hugePageTunables(std::string_view tunables) {
  // Huge pages for what malloc takes from the system, and two settings
  // that let them back the models too, which are loaded on the decoding
  // thread: one heap for all threads (a thread's own heap stayed in 4 KB
  // pages, and each heap's partly used 2 MB pages are resident whole),
  // grown 8 MB at a time rather than 128 KB. A larger step saved more
  // (64 MB: 2,000 faults at a start against 3,500), but under a low
  // address-space limit it made the very first allocations fail, inside
  // libraries that crash on it.
  constexpr std::array<std::string_view, 3> kSettings = {
      "glibc.malloc.hugetlb=1", "glibc.malloc.top_pad=8388608", "glibc.malloc.arena_max=1"};
  std::string out(tunables);
  for (std::string_view setting : kSettings) {
    // A setting that the variable names already is the user's choice.
    if (tunables.find(setting.substr(0, setting.find('='))) != std::string_view::npos) continue;
    out += std::string(out.empty() ? "" : ":") + std::string(setting);
  }
  if (out.size() == tunables.size()) return std::nullopt;
  return out;
}

void restartWithStartSettings(char** argv) {
  constexpr std::string_view kTunables = "GLIBC_TUNABLES=";
  constexpr std::string_view kBlasThreads = "OPENBLAS_NUM_THREADS=";
  // This environment, the variables replaced; this process's own is left
  // as it is, should the start fail.
  constexpr std::string_view kWaitPolicy = "OMP_WAIT_POLICY=";
  std::string_view tunables;
  bool blasThreadsSet = false, waitPolicySet = false;
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view variable = *entry;
    blasThreadsSet = blasThreadsSet || variable.starts_with(kBlasThreads);
    waitPolicySet = waitPolicySet || variable.starts_with(kWaitPolicy);
    if (variable.starts_with(kTunables)) {
      tunables = variable.substr(kTunables.size());
    } else {
      environment.push_back(*entry);
    }
  }
  std::string tunablesVariable = std::string(kTunables) + std::string(tunables);
  bool changed = false;
#ifndef VELMORA_SANITIZED
  // A sanitizer's allocator is not glibc's: the tunables would do nothing.
  if (std::optional<std::string> wanted = hugePageTunables(tunables)) {
    tunablesVariable = std::string(kTunables) + *wanted;
    changed = true;
  }
#endif
  if (!tunables.empty() || changed) environment.push_back(tunablesVariable.data());
  // Both read as their libraries load, before main(). OpenBLAS otherwise
  // starts a thread per core (PocketSphinx's libraries load it where
  // Debian's libopenblas0 provides libblas.so.3): more time at every
  // start, hundreds of MB of address space, and a start that fails under
  // a memory limit. OpenMP's threads, which the neural engine's products
  // use when asked for more than one, otherwise spin while they wait,
  // burning a core each and, on a loaded machine, taking it from the
  // thread they wait for.
  std::string blasThreads = std::string(kBlasThreads) + "1";
  if (!blasThreadsSet) {
    environment.push_back(blasThreads.data());
    changed = true;
  }
  std::string waitPolicy = std::string(kWaitPolicy) + "PASSIVE";
  if (!waitPolicySet) {
    environment.push_back(waitPolicy.data());
    changed = true;
  }
  if (!changed) return;
  environment.push_back(nullptr);
  // By its real path: started as /proc/self/exe, the process would be
  // named "exe" in ps and top.
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof self - 1) return;
  self[length] = '\0';
  ::execve(self, argv, environment.data());
  // Still this image (the file is gone, say): on as it was.
}

}  // namespace velmora
