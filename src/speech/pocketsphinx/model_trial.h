#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::sphinx {

// The executable's first argument that has it try a model once instead of
// running a command: {program, kModelTrialOnceCommand, acoustic model
// directory, language model, dictionary}. ModelCheck starts it.
inline constexpr std::string_view kModelTrialOnceCommand = "--try-speech-model-once";

// A trial that runs longer than this is stopped by SIGALRM.
inline constexpr unsigned kModelTrialSeconds = 30;

// The stages of a trial, in order; each is written to stdout as a line
// (its name) before it begins.
enum class TrialStage { acousticModel, dictionary, languageModel, words };

std::string_view stageName(TrialStage stage);
std::optional<TrialStage> stageNamed(std::string_view name);

// The last line of a trial that found the model usable.
inline constexpr std::string_view kTrialUsable = "usable";

// How a trial ends, besides a crash: its exit status.
inline constexpr int kTrialPassed = 0;
inline constexpr int kTrialFailed = 1;       // the last stage written failed
inline constexpr int kTrialUnreadable = 75;  // a part could not be opened: try again later
// The library ends the process with this status when an allocation fails,
// and the trial does when one of its own does.
inline constexpr int kTrialOutOfMemory = 255;

// Loads a model part by part and decodes a little noise with it, then
// checks that its dictionary can say some word of its language model. The
// library ends the process, or crashes, on many damaged files, so this
// runs in a child process started for it, before any thread exists: the
// last stage line it wrote names the part that failed. Each stage first
// checks that its files can be opened (kTrialUnreadable when not) and
// that those that declare their length have it. Answers the exit status
// (above), or 2 on wrong arguments.
int tryModel(const std::vector<std::string>& arguments);

}  // namespace velmora::sphinx
