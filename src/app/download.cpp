#include "app/download.h"

#include <chrono>
#include <cstdio>

#include "events/errors.h"
#include "hub/hub_cache.h"
#include "hub/hub_download.h"
#include "speech/whisper/whisper_files.h"

namespace velmora {
namespace {

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

// Shows one file's progress at a pace a reader can follow.
class ProgressShown {
 public:
  ProgressShown(Process& process, std::string repo)
      : process_(process), repo_(std::move(repo)), terminal_(process.errIsTerminal()) {}

  void operator()(const hub::FileProgress& p) {
    if (p.file != file_) {
      file_ = p.file;
      tenth_ = -1;
      drawn_ = {};
    }
    const int percent = p.total > 0 ? static_cast<int>(p.done * 100 / p.total) : 0;
    if (p.finished) {
      const std::string how = p.cached ? "already here, checked" : "fetched, checked";
      process_.writeErr((terminal_ ? "\r\033[K" : "") + repo_ + " " + p.file + ": " + how + " (" +
                        megabytes(p.done) + " MB)\n");
      return;
    }
    if (terminal_) {
      auto now = std::chrono::steady_clock::now();
      if (now - drawn_ < std::chrono::milliseconds(100)) return;
      drawn_ = now;
      const int filled = percent / 5;
      process_.writeErr("\r\033[K" + p.file + " [" + std::string(filled, '#') +
                        std::string(20 - filled, ' ') + "] " + std::to_string(percent) + "% " +
                        megabytes(p.done) + "/" + megabytes(p.total) + " MB");
      return;
    }
    if (p.total == 0 || percent / 10 == tenth_) return;
    tenth_ = percent / 10;
    process_.writeErr(repo_ + " " + p.file + ": " + std::to_string(percent) + "% (" +
                      megabytes(p.done) + " of " + megabytes(p.total) + " MB)\n");
  }

 private:
  Process& process_;
  const std::string repo_;
  const bool terminal_;
  std::string file_;
  int tenth_ = -1;
  std::chrono::steady_clock::time_point drawn_;
};

}  // namespace

int download(Process& process, const std::vector<std::string>& arguments) {
  std::string repo = whisper::kDefaultModel;
  if (arguments.size() >= 3) repo = arguments[2];
  if (!hub::validRepoName(repo)) {
    process.writeErr("download: " + repo + " is not a model name such as " +
                     whisper::kDefaultModel + "\n");
    return kExitSetupError;
  }
  std::optional<std::string> root = hub::hubCacheRoot();
  if (!root) {
    process.writeErr("download: no cache folder: set HOME, XDG_CACHE_HOME or HF_HUB_CACHE\n");
    return kExitSetupError;
  }
  ProgressShown shown(process, repo);
  auto result = hub::downloadModel(*root, repo, "main", whisper::modelFiles(),
                                   hub::HubSettings::fromEnvironment(),
                                   [&shown](const hub::FileProgress& p) { shown(p); });
  if (result.index() == 1) {
    process.writeErr("download: " + std::get<1>(result) + "\n");
    return kExitDownloadFailed;
  }
  process.writeErr("download: " + repo + " is ready in " + std::get<0>(result) + "\n");
  return kExitOk;
}

}  // namespace velmora
