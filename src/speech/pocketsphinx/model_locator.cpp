/*
 * Turns a locale identifier into the paths of an installed speech model. fromEnvironment sets the
 * search order: the user's data folder, then the system's, then the packaged model. find reduces
 * both the identifier and the folder names to canonical tags, so the two sides compare as plain
 * strings. The folders are listed again on each find, and the model's own files are not opened
 * here.
 */
#include "speech/pocketsphinx/model_locator.h"

#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "kept/xdg.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const char* kPackagedModel = "/usr/share/pocketsphinx/model/en-us";

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string language(const std::string& tag) { return tag.substr(0, tag.find('-')); }

}  // namespace

ModelLocator::ModelLocator(std::vector<std::string> modelDirs, std::optional<SpeechModel> builtin)
    : modelDirs_(std::move(modelDirs)), builtin_(std::move(builtin)) {}

ModelLocator ModelLocator::fromEnvironment() {
  std::vector<std::string> dataDirs = xdgDataDirs();
  if (auto home = xdgHome(XdgBase::data)) dataDirs.insert(dataDirs.begin(), *home);
  std::vector<std::string> modelDirs;
  modelDirs.reserve(dataDirs.size());
  for (auto& dir : dataDirs) modelDirs.push_back(dir + "/velmora-dictation/models");
  std::string packaged = kPackagedModel;
  return ModelLocator(modelDirs,
                      SpeechModel{"en-US", packaged + "/en-us", packaged + "/en-us.lm.bin",
                                  packaged + "/cmudict-en-us.dict"});
}

// Cuts off an encoding or modifier, turns underscores into hyphens and has ICU parse and rewrite
// the rest: "en_us.UTF-8" becomes "en-us", then "en-US". Text that parses but names no language is
// refused as well.
std::optional<std::string> ModelLocator::canonicalTag(std::string_view localeId) {
  std::string id(localeId.substr(0, localeId.find_first_of(".@")));
  for (char& c : id) {
    if (c == '_') c = '-';
  }
  if (id.empty()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(id, status);
  if (U_FAILURE(status) || locale.isBogus() || std::string(locale.getLanguage()).empty()) {
    return std::nullopt;
  }
  std::string tag = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || tag == "und") return std::nullopt;
  return tag;
}

std::string ModelLocator::userLocaleId() {
  // An empty variable counts as unset. The first one with a value decides, even when no model
  // exists for it.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = env(name);
    if (value.empty()) continue;
    if (value == "C" || value == "POSIX" || value.rfind("C.", 0) == 0) return "en-US";
    return value;
  }
  return "en-US";
}

std::optional<SpeechModel> ModelLocator::modelIn(const std::string& dir,
                                                 const std::string& name) const {
  std::string base = dir + "/" + name;
  std::error_code error;
  if (!fs::is_directory(base, error)) return std::nullopt;
  auto tag = canonicalTag(name);
  if (!tag) return std::nullopt;
  return SpeechModel{*tag, base + "/acoustic-model", base + "/language-model.lm.bin",
                     base + "/dictionary.dict"};
}

std::optional<SpeechModel> ModelLocator::find(std::string_view localeId) const {
  auto tag = canonicalTag(localeId);
  if (!tag) return std::nullopt;

  std::vector<SpeechModel> models;
  for (const auto& dir : modelDirs_) {
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      names.push_back(entry.path().filename().string());
    }
    // Directories are listed in no fixed order. Sorting makes the fallback by language repeatable:
    // with en-AU and en-GB in one folder, a bare "en" gets en-AU.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      if (auto model = modelIn(dir, name)) models.push_back(*model);
    }
  }
  if (builtin_) models.push_back(*builtin_);

  // The exact tag is sought in the whole list before any fallback, so en-GB in a later folder
  // beats en-US in an earlier one.
  for (const auto& model : models) {
    if (model.tag == *tag) return model;
  }
  // A bare language, or a region without a model of its own (en-GB, en-AU
  // with only en-US installed), takes the first model of the language.
  for (const auto& model : models) {
    if (language(model.tag) == language(*tag)) return model;
  }
  return std::nullopt;
}

}  // namespace velmora
