#include "speech/pocketsphinx/model_locator.h"

#include <algorithm>
#include <filesystem>

#include "kept/xdg.h"
#include "speech/locale_tags.h"

namespace velmora::sphinx {
namespace {

namespace fs = std::filesystem;

const char* kPackagedModel = "/usr/share/pocketsphinx/model/en-us";

}  // namespace

ModelLocator::ModelLocator(std::vector<std::string> modelDirs, std::optional<SphinxModel> builtin)
    : modelDirs_(std::move(modelDirs)), builtin_(std::move(builtin)) {}

ModelLocator ModelLocator::fromEnvironment() {
  std::vector<std::string> dataDirs = xdgDataDirs();
  if (auto home = xdgHome(XdgBase::data)) dataDirs.insert(dataDirs.begin(), *home);
  std::vector<std::string> modelDirs;
  modelDirs.reserve(dataDirs.size());
  for (auto& dir : dataDirs) modelDirs.push_back(dir + "/velmora-dictation/models");
  std::string packaged = kPackagedModel;
  return ModelLocator(modelDirs,
                      SphinxModel{"en-US", packaged + "/en-us", packaged + "/en-us.lm.bin",
                                  packaged + "/cmudict-en-us.dict"});
}

std::optional<SphinxModel> ModelLocator::modelIn(const std::string& dir,
                                                 const std::string& name) const {
  std::string base = dir + "/" + name;
  std::error_code error;
  if (!fs::is_directory(base, error)) return std::nullopt;
  auto tag = canonicalTag(name);
  if (!tag) return std::nullopt;
  return SphinxModel{*tag, base + "/acoustic-model", base + "/language-model.lm.bin",
                     base + "/dictionary.dict"};
}

std::optional<SphinxModel> ModelLocator::find(std::string_view localeId) const {
  auto tag = canonicalTag(localeId);
  if (!tag) return std::nullopt;

  std::vector<SphinxModel> models;
  for (const auto& dir : modelDirs_) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      if (auto model = modelIn(dir, name)) models.push_back(*model);
    }
  }
  if (builtin_) models.push_back(*builtin_);

  std::vector<std::string> tags;
  tags.reserve(models.size());
  for (const auto& model : models) tags.push_back(model.tag);
  if (std::optional<size_t> best = bestServed(*tag, tags)) return models[*best];
  return std::nullopt;
}

}  // namespace velmora::sphinx
