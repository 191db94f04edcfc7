#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "speech/declared_sizes.h"
#include "speech/pocketsphinx/model_trial.h"
#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// The formats of PocketSphinx's files that declare their length (see
// speech/declared_sizes.h), which the library maps or reads trusting their
// headers: the binary model definition ("mdef"), the senone dump
// ("sendump") and the binary trie language model.
const std::vector<SizedFormat>& sizedFormats();

// Whether a model file is as long as it declares, by those formats. Files
// of other formats pass; a file that cannot be read does not.
bool declaredSizeHolds(const std::string& path);

// The same check on contents already read, for a file named `name`.
bool declaredSizeHolds(std::string_view name, std::string_view contents);

// The first part of `model`, in the order a trial loads them, whose file
// is not as long as it declares; nothing when every one is.
std::optional<TrialStage> partOfWrongSize(const SphinxModel& model);

}  // namespace velmora::sphinx
