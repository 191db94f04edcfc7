#include "speech/pocketsphinx/sphinx_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "kept/fingerprint.h"

namespace velmora::sphinx {

bool SphinxModel::readable() const {
  auto usable = [](const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
           ::access(path.c_str(), R_OK) == 0;
  };
  for (const char* part : {"mdef", "means", "variances", "transition_matrices", "noisedict"}) {
    if (!usable(acousticModel + "/" + part)) return false;
  }
  return usable(languageModel) && usable(dictionary);
}

std::vector<std::string> SphinxModel::acousticFiles() const {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(acousticModel, error)) {
    if (entry.is_regular_file(error)) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::string> SphinxModel::fingerprint() const {
  std::vector<std::string> files = acousticFiles();
  if (files.empty()) return std::nullopt;
  files.push_back(languageModel);
  files.push_back(dictionary);
  Fingerprint print;
  for (const auto& file : files) {
    if (!print.addFile(file)) return std::nullopt;
  }
  return print.key();
}

}  // namespace velmora::sphinx
