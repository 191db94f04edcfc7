#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_recorder.h"
#include "audio/audio_sink.h"
#include "platform/capture.h"
#include "platform/main_loop.h"
#include "platform/process.h"
#include "platform/speech.h"
#include "transcript/transcript.h"

namespace velmora {

// The services the commands run on. Real ones in the executable, fakes in
// tests.
struct Platform {
  Process& process;
  MainLoop& loop;
  SpeechService& speech;
  CaptureService& capture;
};

// Everything a run holds, in one object handed to the commands. Each item
// is set once, at start-up or during the listen set-up, and lives until the
// process ends. Only the main thread writes it; the items that other
// threads read are set before those threads start.
struct ProcessState {
  explicit ProcessState(Platform p) : platform(p) {}

  Platform platform;

  double maxListenSeconds = 300.0;  // length limit of a listening run
  double finalWaitSeconds = 4.0;    // from a stop request to the forced end
  std::vector<std::string> arguments;
  std::optional<std::string> localeId;
  std::shared_ptr<SpeechRecognizer> recognizer;
  std::string command;

  // listen only
  std::shared_ptr<RecognitionRequest> request;
  std::unique_ptr<CaptureSession> session;
  std::optional<std::string> audioOutPath;
  std::unique_ptr<AudioRecorder> audioRecorder;
  std::unique_ptr<AudioSink> sink;
  std::shared_ptr<CaptureOutput> output;
  Transcript transcript;
  bool stopping = false;
  bool finished = false;
  std::shared_ptr<RecognitionTask> task;
};

}  // namespace velmora
