#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// Finds the model for a locale identifier. Models installed per locale live
// in <dir>/<tag>/ with acoustic-model/, language-model.lm.bin and
// dictionary.dict; the packaged US English model comes last.
class ModelLocator {
 public:
  ModelLocator(std::vector<std::string> modelDirs, std::optional<SphinxModel> builtin);

  // $XDG_DATA_HOME then $XDG_DATA_DIRS (with their defaults), each with
  // velmora-dictation/models, then the packaged model.
  static ModelLocator fromEnvironment();

  // "en_US", "en-us" and "en-US" are one locale; a bare language, or a
  // region without a model of its own, takes the first installed model of
  // that language, whose tag then says what is served. Nothing for a
  // language without a model or an identifier that is not a locale.
  std::optional<SphinxModel> find(std::string_view localeId) const;

 private:
  std::optional<SphinxModel> modelIn(const std::string& dir, const std::string& name) const;

  std::vector<std::string> modelDirs_;
  std::optional<SphinxModel> builtin_;
};

}  // namespace velmora::sphinx
