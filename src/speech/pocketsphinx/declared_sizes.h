#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "speech/pocketsphinx/model_trial.h"
#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// Whether a model file that declares its own length is exactly that long.
// The library maps some of these files into memory and trusts their
// headers: a truncated senone dump or language model loads without a word
// of complaint and then decodes made-up words. Checked here: the binary
// model definition ("mdef"), the senone dump ("sendump") and the binary
// trie language model. Files of other formats pass; a file that cannot be
// read does not.
bool declaredSizeHolds(const std::string& path);

// The same check on contents already read, for a file named `name`.
bool declaredSizeHolds(std::string_view name, std::string_view contents);

// The first part of `model`, in the order a trial loads them, whose file
// is not as long as it declares; nothing when every one is.
std::optional<TrialStage> partOfWrongSize(const SphinxModel& model);

}  // namespace velmora::sphinx
