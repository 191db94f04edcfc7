#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Work whose result is kept for later runs and that a run need not wait
// for (the user's own language model, made of texts of many megabytes):
// done by this executable started again by itself, in a process of its
// own at a low priority, so that it finishes and is kept even when the
// run that asked for it is short: {program, kKeptBuildCommand, name,
// arguments...}.
inline constexpr std::string_view kKeptBuildCommand = "--build-kept-file";

// The longest a build may take before it is given up: ten minutes.
inline constexpr unsigned kKeptBuildSeconds = 600;

struct KeptBuild {
  std::string name;  // as the hidden command names it
  // Runs in the child, before any thread exists: makes and keeps the
  // result; the exit status.
  std::function<int(const std::vector<std::string>& arguments)> body;
};

// Starts the build `name` with `arguments`; a thread of this process waits
// for it, should this one outlive it. False when it could not be started.
// Any thread may call it.
bool startKeptBuild(const std::string& program, const std::string& name,
                    const std::vector<std::string>& arguments);

// For main, before anything else: runs the build that `arguments` ask for,
// when they ask for one, and answers its exit status (2 for a build that
// is not one of `builds`).
std::optional<int> runKeptBuildCommand(const std::vector<std::string>& arguments,
                                       const std::vector<KeptBuild>& builds);

}  // namespace velmora
