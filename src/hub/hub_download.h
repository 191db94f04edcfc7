#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora::hub {

// Where and how to reach the hub, as the hub's own tools read it.
struct HubSettings {
  std::string endpoint = "https://huggingface.co";  // $HF_ENDPOINT
  std::optional<std::string> token;                 // $HF_TOKEN, sent to the endpoint only
  bool offline = false;                             // $HF_HUB_OFFLINE=1

  static HubSettings fromEnvironment();
};

// How far one file's transfer has come. `total` is 0 while unknown.
struct FileProgress {
  std::string file;
  uint64_t done = 0;
  uint64_t total = 0;
  bool finished = false;  // checked and in place
  bool cached = false;    // was already in place; nothing fetched
};

using ProgressHandler = std::function<void(const FileProgress&)>;

// Fetches `files` of model repository `repo` at `revision` into the hub
// cache under `root`, and gives the snapshot folder that holds them all.
//
// Each file is fetched over HTTPS (libcurl: the system's CA store and its
// proxy variables) into blobs/<etag>.incomplete, resumed from what an
// interrupted run left there, checked against the digest that the hub
// names it by, and only then renamed into place and linked from the
// snapshot; a file already in the cache is checked the same way, and
// fetched again when it fails. Nothing is ever in place unchecked, and a
// failure leaves the cache as it was, but for the .incomplete file that a
// later run resumes. Folders are made owner-only.
//
// On failure, one line that says which file failed and why (no such
// model, no network, a digest that does not match twice, a full disk).
// Blocks until done; `progress` is called on the calling thread.
std::variant<std::string, std::string> downloadModel(const std::string& root,
                                                     const std::string& repo,
                                                     const std::string& revision,
                                                     const std::vector<std::string>& files,
                                                     const HubSettings& settings,
                                                     const ProgressHandler& progress);

}  // namespace velmora::hub
