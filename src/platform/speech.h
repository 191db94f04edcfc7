#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_buffer.h"
#include "platform/permission.h"

namespace velmora {

struct RecognitionResult {
  // The whole text recognised by the task so far.
  std::string text;
  // The last result of the task.
  bool isFinal = false;
  // The utterance this text belongs to has ended.
  bool endsUtterance = false;
};

struct RecognitionError {
  std::string description;
};

// Called on the main loop, once per report, for the life of the process.
using ResultHandler = std::function<void(const std::optional<RecognitionResult>& result,
                                         const std::optional<RecognitionError>& error)>;

// A stream of audio to recognise.
class RecognitionRequest {
 public:
  virtual ~RecognitionRequest() = default;

  // Settings, made on the main thread before recognition starts.
  bool requiresOnDeviceRecognition = false;
  bool shouldReportPartialResults = false;
  bool addsPunctuation = false;

  // Takes one buffer, in capture order, from the capture thread. Never
  // blocks on recognition.
  virtual void append(const AudioBuffer& buffer) = 0;

  // No more audio: the recognizer finishes and reports a final result or an
  // error.
  virtual void endAudio() = 0;
};

// A running recognition; holding it keeps it alive.
class RecognitionTask {
 public:
  virtual ~RecognitionTask() = default;
};

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  virtual bool supportsOnDeviceRecognition() const = 0;
  // The BCP-47 tag of the locale served, such as "en-US".
  virtual std::string locale() const = 0;
  virtual std::shared_ptr<RecognitionRequest> makeRequest() = 0;
  virtual std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest> request,
                                                     ResultHandler handler) = 0;
};

class SpeechService {
 public:
  virtual ~SpeechService() = default;
  // A recognizer for `localeId`, or for the user's language when absent;
  // null when there is none.
  virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) = 0;
  virtual Permission authorizationStatus() = 0;
  // `done` is called once, on another thread.
  virtual void requestAuthorization(std::function<void()> done) = 0;
};

}  // namespace velmora
