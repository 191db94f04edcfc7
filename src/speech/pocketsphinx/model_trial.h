#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "speech/pocketsphinx/sphinx_model.h"

namespace velmora::sphinx {

// The stages of a trial, in order; each is written to stdout as a line
// (its name) before it begins.
enum class TrialStage { acousticModel, dictionary, languageModel, words };

std::string_view stageName(TrialStage stage);
std::optional<TrialStage> stageNamed(std::string_view name);

// Loads a model part by part and decodes a little noise with it, then
// checks that its dictionary can say some word of its language model. The
// library ends the process, or crashes, on many damaged files, so this
// runs in a child process started for it, before any thread exists: the
// last stage line it wrote names the part that failed. Each stage first
// checks that its files can be opened (kTrialUnreadable when not) and
// that those that declare their length have it. Answers the exit status
// (see EngineTrial).
int tryModel(const SphinxModel& model);

}  // namespace velmora::sphinx
