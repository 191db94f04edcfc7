#include "speech/whisper/model_lookup.h"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>

#include "hub/hub_cache.h"
#include "speech/whisper/whisper_files.h"

namespace velmora::whisper {
namespace {

bool isFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the model is named by a folder rather than by a hub name.
bool namedByFolder(const ModelChoice& choice) {
  if (!choice.named) return false;
  const std::string& name = *choice.named;
  return name.starts_with('/') || name.starts_with('.') || isFolder(name);
}

// The hub cache and the repository that `folder` is a snapshot of, as
// the hub lays them out (ROOT/models--ORG--NAME/snapshots/COMMIT);
// nothing for another folder.
std::optional<std::pair<std::string, std::string>> snapshotOf(const std::string& folder) {
  const std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
  const std::filesystem::path snapshots =
      path.has_filename() ? path.parent_path() : path.parent_path().parent_path();
  const std::string repoDir = snapshots.parent_path().filename().string();
  static constexpr std::string_view kPrefix = "models--";
  if (snapshots.filename() != "snapshots" || !repoDir.starts_with(kPrefix)) return std::nullopt;
  const std::string_view name = std::string_view(repoDir).substr(kPrefix.size());
  const size_t split = name.find("--");
  if (split == std::string_view::npos) return std::nullopt;
  std::string repo(name.substr(0, split));
  repo += '/';
  repo += name.substr(split + 2);
  return std::pair(snapshots.parent_path().parent_path().string(), repo);
}

}  // namespace

std::variant<std::string, std::string> findModel(const ModelChoice& choice) {
  const std::string name = choice.named.value_or(kDefaultModel);
  if (namedByFolder(choice)) {
    if (!isFolder(name))
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    name + ": no such folder");
    return std::variant<std::string, std::string>(std::in_place_index<0>, name);
  }
  auto no = [](const std::string& why) {
    return std::variant<std::string, std::string>(std::in_place_index<1>, why);
  };
  if (!hub::validRepoName(name)) return no(name + ": not a model name or a folder");
  std::optional<std::string> root = hub::hubCacheRoot();
  if (!root) return no("no cache folder for models");
  std::string why;
  if (auto found = hub::findSnapshot(*root, name, "main", modelFiles(), &why)) {
    return std::variant<std::string, std::string>(std::in_place_index<0>, *found);
  }
  if (!why.empty()) return no(why);
  return no("The speech model " + name + " is not on this computer; velmora-dictation download " +
            name + " fetches it.");
}

std::optional<std::string> findSmallerModel(const ModelChoice& choice,
                                            const std::string& language) {
  const std::string name = choice.named.value_or(kDefaultModel);
  std::optional<std::string> root;
  std::string repo = name;
  if (namedByFolder(choice)) {
    auto snapshot = snapshotOf(name);
    if (!snapshot) return std::nullopt;
    root = snapshot->first;
    repo = snapshot->second;
  } else {
    root = hub::hubCacheRoot();
  }
  static constexpr std::string_view kFamily = "openai/whisper-";
  static constexpr std::pair<std::string_view, std::string_view> kSmaller[] = {
      {"medium", "small"}, {"small", "base"}, {"base", "tiny"}};
  if (!root || !repo.starts_with(kFamily)) return std::nullopt;
  std::string size = repo.substr(kFamily.size());
  const bool english = size.ends_with(".en");
  if (english) size.resize(size.size() - 3);
  for (const auto& [from, to] : kSmaller) {
    if (size != from) continue;
    const std::string smaller = std::string(kFamily) + std::string(to);
    // For English, the English-only model first: tiny.en read the noisy
    // librivox recordings with 8.5% of words wrong where tiny had 18.3%,
    // and the noisy dictations with 5.5% against 9.3%.
    if (english || language == "en") {
      auto found = hub::findSnapshot(*root, smaller + ".en", "main", modelFiles(), nullptr);
      if (found || english) return found;
    }
    return hub::findSnapshot(*root, smaller, "main", modelFiles(), nullptr);
  }
  return std::nullopt;
}

}  // namespace velmora::whisper
