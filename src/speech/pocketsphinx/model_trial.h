#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The executable's first argument that has it try a model instead of
// running a command: {program, kModelTrialCommand, acoustic model
// directory, language model, dictionary}.
inline constexpr std::string_view kModelTrialCommand = "--try-speech-model";

// A trial that runs longer than this is stopped by SIGALRM.
inline constexpr unsigned kModelTrialSeconds = 30;

// The stages of a trial, in order; each is written to stdout as a line
// (its name) before it begins.
enum class TrialStage { acousticModel, dictionary, languageModel, words };

std::string_view stageName(TrialStage stage);
std::optional<TrialStage> stageNamed(std::string_view name);

// The last line of a trial that found the model usable.
inline constexpr std::string_view kTrialUsable = "usable";

// Loads a model part by part and decodes a little noise with it, then
// checks that its dictionary can say some word of its language model. The
// library ends the process, or crashes, on many damaged files, so this
// runs in a child process started for it, before any thread exists: the
// last stage line it wrote names the part that failed. Answers the exit
// status: 0 when usable, 1 when a stage failed, 2 on wrong arguments.
int tryModel(const std::vector<std::string>& arguments);

}  // namespace velmora
