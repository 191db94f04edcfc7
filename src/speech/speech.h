#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/audio_buffer.h"
#include "system/permission.h"
#include "system/wait_budget.h"

namespace velmora {

struct RecognitionResult {
  // The whole text recognised by the request so far.
  std::string text;
  // The last result of the request.
  bool isFinal = false;
  // The utterance this text belongs to has ended.
  bool endsUtterance = false;
  // A line for the user about how this text came to be, when it is not as
  // usual (a reading that came too late, say); empty most of the time.
  std::string notice = {};
};

struct RecognitionError {
  std::string description;
  // The model could not be loaded or cannot recognise anything: no audio
  // was ever heard, so even a run that is stopping must report it.
  bool modelUnusable = false;
};

// What the recognizer reports, one at a time: a result or an error.
using RecognitionReport = std::variant<RecognitionResult, RecognitionError>;

// Called on the main loop, once per report.
using ReportHandler = std::function<void(const RecognitionReport& report)>;

// Fixed when a request is made.
struct RecognitionSettings {
  bool reportPartialResults = false;
  bool addPunctuation = false;
  // With addPunctuation: written English (numbers, spoken punctuation,
  // names, questions) rather than the words in sentence case.
  bool writtenText = false;
  // The user's own words and texts help (see the recognizer for where).
  bool personal = true;
  // The final text is kept among the user's texts, for the next runs.
  bool learn = false;
  // Which input the audio comes through (see CaptureDevice::profile): a
  // recognizer may keep what it learns about it for the next request.
  std::string inputProfile = {};
  // Once the audio has ended and been heard, how long the final result
  // may wait for the recognizer to read the last utterance again: `work`
  // of the reading's own processor time, and `longest` counted from the
  // end of the audio, so that a run that took long to hear the rest does
  // not wait longer still. Past that, it carries the words as first
  // heard. Unset: as long as it takes.
  std::optional<WaitBudget> rereadWait = {};
};

// A stream of audio to recognise.
class RecognitionRequest {
 public:
  virtual ~RecognitionRequest() = default;

  // Takes one buffer, in capture order, from the capture thread. Never
  // blocks on recognition.
  virtual void append(const AudioBuffer& buffer) = 0;

  // No more audio: the recognizer finishes and reports a final result or an
  // error.
  virtual void endAudio() = 0;

  // Starts reporting to `handler`. Audio appended before is recognised
  // first, none dropped.
  virtual void start(ReportHandler handler) = 0;

  // Seconds of appended audio not recognised yet. Any thread.
  virtual double undecodedSeconds() = 0;

  // Why nothing can be recognised, for a run that will not wait any longer:
  // the model is still loading, or could not be loaded. Nothing once it is
  // loaded. Any thread.
  virtual std::optional<RecognitionError> modelError() = 0;
};

class SpeechRecognizer {
 public:
  virtual ~SpeechRecognizer() = default;
  virtual bool supportsOnDeviceRecognition() const = 0;
  // When recognition is not supported and the user can do something about
  // it: why, and what to do. Empty otherwise.
  virtual std::string whyUnsupported() const { return {}; }
  // The BCP-47 tag of the locale served, such as "en-US".
  virtual std::string locale() const = 0;
  virtual std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) = 0;
};

class SpeechService {
 public:
  virtual ~SpeechService() = default;
  // A recognizer for `localeId`, or for the user's language when absent;
  // null when there is none.
  virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(
      const std::optional<std::string>& localeId) = 0;
  // Whether this program may recognise speech at all. A plain read.
  virtual Permission authorizationStatus() = 0;

  // Keeps only the engine called `name`, before any recognizer is made;
  // false, changing nothing, when the service has no engine of that name
  // (a service of one engine has no names).
  virtual bool chooseEngine(const std::string& name) {
    (void)name;
    return false;
  }
  // The names of the engines it chooses among, best first; empty for a
  // service of one engine.
  virtual std::vector<std::string> engineNames() const { return {}; }

  // After makeRecognizer(): one line for the user when a better
  // recognizer than the one made could be had (its model fetched, say);
  // empty when there is nothing to say.
  virtual std::string hint() const { return {}; }
};

}  // namespace velmora
