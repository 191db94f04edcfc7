#include "listen/listen_session.h"

#include <cstdio>

#include "events/errors.h"
#include "events/event.h"
#include "listen/stop_reader.h"
#include "transcript/unicode_text.h"

namespace velmora {

ListenSession::ListenSession(Process& process, MainLoop& loop, SpeechService& speech,
                             CaptureService& capture, std::shared_ptr<SpeechRecognizer> recognizer,
                             ListenOptions options)
    : process_(process),
      loop_(loop),
      speech_(speech),
      capture_(capture),
      recognizer_(std::move(recognizer)),
      options_(std::move(options)) {}

int ListenSession::run() {
  if (std::optional<int> failed = setUp()) return *failed;
  return loop_.run();
}

std::optional<int> ListenSession::setUp() {
  // Messages made with device names or paths carry their stray bytes as
  // U+FFFD: a line that is not UTF-8 could not be written at all.
  auto failure = [this](std::string_view code, std::string_view message) {
    emitError(process_, code, text::validUtf8(message));
    return kExitSetupError;
  };
  if (!recognizer_ || !recognizer_->supportsOnDeviceRecognition()) {
    // Why, when the recognizer knows, and how to get out of it.
    if (std::string why = recognizer_ ? recognizer_->whyUnsupported() : ""; !why.empty()) {
      process_.writeErr(text::validUtf8(why) + "\n");
    }
    return failure(codes::kUnsupported, messages::kUnsupported);
  }
  if (speech_.authorizationStatus() != Permission::authorized) {
    return failure(codes::kSpeechDenied, messages::kSpeechDenied);
  }
  if (capture_.authorizationStatus() != Permission::authorized) {
    return failure(codes::kMicDenied, messages::kMicDenied);
  }

  std::optional<CaptureDevice> device = capture_.defaultDevice();
  if (!device) return failure(codes::kNoMicrophone, messages::kNoMicrophone);
  request_ = recognizer_->makeRequest(RecognitionSettings{.reportPartialResults = true,
                                                          .addPunctuation = true,
                                                          .writtenText = options_.format,
                                                          .personal = options_.personal,
                                                          .learn = options_.learn,
                                                          .inputProfile = device->profile,
                                                          .rereadWait = options_.rereadWait});
  if (options_.audioOut) recorder_ = std::make_unique<AudioRecorder>(*options_.audioOut, process_);
  sink_ = std::make_unique<AudioSink>(*request_, recorder_.get());
  // A microphone that goes away, or a recording that runs out, ends the
  // run like a stop request: nothing recognised so far is lost.
  CaptureNotices notices;
  notices.ended = [this](const std::string& reason) {
    loop_.post([this, reason] {
      if (!reason.empty() && !stopping_) process_.writeErr("input lost: " + reason + "\n");
      stopListening();
    });
  };
  // Another device took over (a headset plugged in): dictation goes on.
  notices.moved = [this](const std::string& name) {
    if (!options_.debug) return;
    loop_.post([this, name] { process_.writeErr("input " + name + "\n"); });
  };
  auto started = capture_.start(*device, *sink_, std::move(notices));
  if (auto* error = std::get_if<CaptureError>(&started)) {
    switch (error->step) {
      case CaptureError::Step::open:
        return failure(codes::kAudioFailed, std::string(messages::kCannotOpen) + error->detail);
      case CaptureError::Step::use:
        return failure(codes::kAudioFailed, std::string(messages::kCannotUse) + device->name + ".");
      case CaptureError::Step::read:
        return failure(codes::kAudioFailed,
                       std::string(messages::kCannotRead) + device->name + ".");
    }
  }
  stream_ = std::move(std::get<std::unique_ptr<CaptureStream>>(started));

  transcript_ = Transcript();
  stopping_ = false;
  request_->start([this](const RecognitionReport& report) { handle(report); });

  // Ctrl-C in a terminal, or TERM from a session manager, asks to stop as
  // the host does, so nothing said is lost; a second one ends at once. In
  // place before the listening line: a host may signal as soon as it reads
  // it.
  loop_.handleInterrupts([this](int signal) {
    if (++interrupts_ == 1) return stopListening();
    loop_.quit(128 + signal);
  });
  output_ = std::make_unique<EventOutput>(process_, loop_, [this] { readerGone(); });
  output_->emit(Event{{"type", std::string("listening")}, {"locale", recognizer_->locale()}});

  if (options_.debug) {
    process_.writeErr("input " + device->name + "\n");
    meterStart_ = loop_.now();
    scheduleMeter(1);
  }
  bool reading = process_.detach(
      [this] {
        waitForStopRequest(process_);
        loop_.post([this] { stopListening(); });
      },
      [this](const std::string& what) {
        loop_.post([this, what] {
          process_.writeErr("reading standard input failed: " + what + "\n");
          stopListening();
        });
      });
  if (!reading) process_.writeErr("standard input is not read: no thread; stop with a signal\n");
  loop_.postAfter(MainLoop::Duration(options_.maxListenSeconds), [this] { stopListening(); });
  return std::nullopt;
}

void ListenSession::handle(const RecognitionReport& report) {
  if (ended_) return;
  if (const auto* result = std::get_if<RecognitionResult>(&report)) {
    if (!result->notice.empty()) process_.writeErr(result->notice + "\n");
    try {
      transcript_.add(result->text, result->endsUtterance);
    } catch (const std::exception& error) {
      // The text services failed (no memory, missing data): the run cannot
      // go on, and the host must hear so.
      return failRecognition(std::string("The transcript could not be updated: ") + error.what());
    }
    if (result->isFinal) return finish();
    output_->emit(Event{{"type", std::string("partial")}, {"text", transcript_.text()}});
    return;
  }
  // An error after a stop request ends the run normally, with what was
  // heard; a model that never worked heard nothing, and the host must know.
  const auto& error = std::get<RecognitionError>(report);
  if (stopping_ && !error.modelUnusable) return finish();
  failRecognition(error.description);
}

void ListenSession::stopListening() {
  if (stopping_ || ended_) return;
  stopping_ = true;
  stream_->stop();
  request_->endAudio();
  loop_.postAfter(MainLoop::Duration(options_.finalWaitSeconds), [this] {
    if (ended_) return;
    // An empty final would pass for silence.
    if (std::optional<RecognitionError> error = request_->modelError()) {
      return failRecognition(error->description);
    }
    // The final line goes out with what was recognised; the host should
    // know when that is not everything that was said.
    if (double left = request_->undecodedSeconds(); left >= 0.05) {
      char line[96];
      std::snprintf(line, sizeof line, "final wait over: %.1f s of audio left undecoded\n", left);
      process_.writeErr(line);
    }
    finish();
  });
}

void ListenSession::finish() {
  end(Event{{"type", std::string("final")}, {"text", transcript_.text()}}, kExitOk);
}

void ListenSession::failRecognition(std::string_view description) {
  end(Event{{"type", std::string("error")},
            {"code", std::string(codes::kRecognitionFailed)},
            {"message", text::validUtf8(description)}},
      kExitRecognizerError);
}

void ListenSession::end(const Event& line, int status) {
  if (ended_) return;
  ended_ = true;
  // Nothing more is heard while the host takes the last line.
  stream_->stop();
  if (recorder_) recorder_->close();
  output_->emit(line);
  output_->afterWritten([this, status] { loop_.quit(status); });
}

void ListenSession::readerGone() {
  ended_ = true;
  stream_->stop();
  request_->endAudio();
  if (recorder_) recorder_->close();
  process_.writeErr("standard output was closed: listening stopped\n");
  loop_.quit(kExitOutputClosed);
}

// One line a second for the rest of the run, on fixed deadlines: a tick
// that runs late does not push the next ones later.
void ListenSession::scheduleMeter(int tick) {
  MainLoop::Duration deadline = meterStart_ + MainLoop::Duration(tick);
  loop_.postAfter(deadline - loop_.now(), [this, tick] {
    auto [buffers, loudest] = sink_->sample();
    process_.writeErr(meterLine(buffers, loudest));
    scheduleMeter(tick + 1);
  });
}

}  // namespace velmora
