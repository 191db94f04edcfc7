#include "system/processor_share.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>

namespace velmora {
namespace {

// A thread's schedstat line; nothing when it cannot be read (the thread
// may have ended since the folder was listed).
std::optional<ProcessorShare::Times> threadTimes(int tasks, const char* tid) {
  const std::string path = std::string(tid) + "/schedstat";
  const int fd = ::openat(tasks, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char line[128];
  const ssize_t got = ::read(fd, line, sizeof line);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  return ProcessorShare::parse(std::string_view(line, static_cast<size_t>(got)));
}

}  // namespace

std::optional<ProcessorShare::Times> ProcessorShare::parse(std::string_view schedstat) {
  Times times;
  const char* at = schedstat.data();
  const char* end = at + schedstat.size();
  for (uint64_t* field : {&times.ranNs, &times.waitedNs}) {
    while (at < end && *at == ' ') ++at;
    auto [next, error] = std::from_chars(at, end, *field);
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  if (at == end || *at != ' ') return std::nullopt;
  return times;
}

std::optional<double> ProcessorShare::sinceLast() {
  DIR* dir = ::opendir("/proc/self/task");
  if (!dir) return std::nullopt;
  std::map<pid_t, Times> now;
  uint64_t ran = 0, waited = 0;
  bool any = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::optional<Times> times = threadTimes(::dirfd(dir), entry->d_name);
    if (!times) continue;
    any = true;
    const auto tid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
    now[tid] = *times;
    // A thread seen before counts from then; a new one from its start.
    Times before;
    if (auto seen = last_.find(tid); seen != last_.end()) before = seen->second;
    if (times->ranNs >= before.ranNs) ran += times->ranNs - before.ranNs;
    if (times->waitedNs >= before.waitedNs) waited += times->waitedNs - before.waitedNs;
  }
  ::closedir(dir);
  last_ = std::move(now);
  if (!any || ran + waited < kLeastWantedNs) return std::nullopt;
  return static_cast<double>(ran) / static_cast<double>(ran + waited);
}

}  // namespace velmora
