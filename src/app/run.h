#pragma once

#include <string>
#include <vector>

#include "capture/capture.h"
#include "speech/speech.h"
#include "system/main_loop.h"
#include "system/process.h"

namespace velmora {

// What the commands run on: the real services in the executable, fakes in
// tests.
struct Services {
  Process& process;
  MainLoop& loop;
  SpeechService& speech;
  CaptureService& capture;
};

// Runs the command that `arguments` names (position 0 is the program's
// name) and answers its exit status.
int run(const Services& services, const std::vector<std::string>& arguments);

}  // namespace velmora
