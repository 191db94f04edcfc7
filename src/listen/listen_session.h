#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/audio_recorder.h"
#include "capture/capture.h"
#include "events/event_output.h"
#include "listen/audio_sink.h"
#include "speech/speech.h"
#include "system/main_loop.h"
#include "system/process.h"
#include "system/wait_budget.h"
#include "transcript/transcript.h"

namespace velmora {

struct ListenOptions {
  std::optional<std::string> audioOut;  // record the microphone here
  bool debug = false;                   // input line and level meter on stderr
  bool format = true;                   // written English, not the words as recognised
  bool personal = true;                 // the user's words and texts help
  bool learn = false;                   // the final text joins the user's texts
  double maxListenSeconds = 300.0;      // length limit of a run
  double finalWaitSeconds = 4.0;        // from a stop request to the forced end
  // Once all audio is heard, how long the final waits for the last
  // utterance to be read again (see RecognitionSettings): what an idle
  // machine reads in a tenth of a second, which a user does not notice,
  // and however busy the machine, not past 0.6 s after the stop.
  WaitBudget rereadWait{.work = std::chrono::milliseconds(100),
                        .longest = std::chrono::milliseconds(600)};
};

// One dictation: the microphone streams through the sink into recognition,
// whose reports become one transcript, written as event lines.
//
// Everything here runs on the main loop but the sink (capture thread) and
// the stop reader (a detached thread of its own, which only posts). The
// session must outlive those threads: in the executable it is never
// destroyed. Event lines never make the loop wait on the host (see
// EventOutput), so stop requests and signals work whatever the host does.
class ListenSession {
 public:
  ListenSession(Process& process, MainLoop& loop, SpeechService& speech, CaptureService& capture,
                std::shared_ptr<SpeechRecognizer> recognizer, ListenOptions options);

  // Sets up and runs until the run ends; the exit status. A set-up failure
  // writes one error line and answers 2.
  int run();

  bool stopping() const { return stopping_; }

 private:
  std::optional<int> setUp();
  void handle(const RecognitionReport& report);
  // Winds the run down, once: stops capture, ends the audio, and forces
  // the end after the final wait should the recognizer stay silent.
  void stopListening();
  // Closes the recording, writes the "final" line and ends the loop once
  // it is out.
  void finish();
  // A recognizer error while running: the recording is closed so that it
  // is complete, then "recognition_failed" and status 3.
  void failRecognition(std::string_view description);
  // Ends the run with `line` as its last event line and `status`, once.
  void end(const Event& line, int status);
  // Nobody reads the event lines any more: everything stops at once.
  void readerGone();
  void scheduleMeter(int tick);

  Process& process_;
  MainLoop& loop_;
  SpeechService& speech_;
  CaptureService& capture_;
  const std::shared_ptr<SpeechRecognizer> recognizer_;
  const ListenOptions options_;

  std::shared_ptr<RecognitionRequest> request_;
  std::unique_ptr<AudioRecorder> recorder_;
  std::unique_ptr<AudioSink> sink_;
  std::unique_ptr<CaptureStream> stream_;
  std::unique_ptr<EventOutput> output_;
  Transcript transcript_;
  bool stopping_ = false;
  bool ended_ = false;  // the last line is written or on its way
  int interrupts_ = 0;
  MainLoop::Duration meterStart_{};
};

}  // namespace velmora
