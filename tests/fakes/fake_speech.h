/*
 * Takes the place of the speech service in tests. Code under test asks the service for a
 * recognizer, makes a request from it, and starts that request with a handler. The recognizer
 * keeps the latest request, so the test can look at the settings and audio that arrived and send
 * reports back through the loop.
 */
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "speech/speech.h"
#include "system/main_loop.h"

namespace velmora {

// A request that keeps what it was given; its reports are the test's.
class FakeRequest final : public RecognitionRequest {
 public:
  explicit FakeRequest(RecognitionSettings settings) : settings(std::move(settings)) {}

  const RecognitionSettings settings;
  bool ended = false;
  ReportHandler handler;

  void append(const AudioBuffer& buffer) override {
    // Guards appended_ alone, so one thread may append while another counts; the other fields have
    // no lock.
    std::lock_guard lock(mutex_);
    appended_.push_back(buffer);
  }
  void endAudio() override { ended = true; }
  void start(ReportHandler h) override { handler = std::move(h); }
  double undecodedSeconds() override { return undecoded; }
  double undecoded = 0;
  std::optional<RecognitionError> modelError() override { return unloaded; }
  std::optional<RecognitionError> unloaded;

  size_t appendedCount() const {
    std::lock_guard lock(mutex_);
    return appended_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<AudioBuffer> appended_;
};

// A recognizer whose reports the test scripts; they reach the handler on
// the main loop, as real ones do.
class FakeRecognizer final : public SpeechRecognizer {
 public:
  explicit FakeRecognizer(MainLoop& loop) : loop_(loop) {}

  bool onDevice = true;
  std::string tag = "en-US";
  std::shared_ptr<FakeRequest> request;

  bool supportsOnDeviceRecognition() const override { return onDevice; }
  std::string locale() const override { return tag; }
  std::shared_ptr<RecognitionRequest> makeRequest(const RecognitionSettings& settings) override {
    request = std::make_shared<FakeRequest>(settings);
    return request;
  }

  // The request is looked up when the task runs, not when it is posted, so after another
  // makeRequest() a waiting report goes to the newer request. By then a request must exist and
  // have been started, because its handler is called without a check.
  void report(const RecognitionReport& report) {
    loop_.post([this, report] { request->handler(report); });
  }

 private:
  MainLoop& loop_;
};

class FakeSpeech final : public SpeechService {
 public:
  std::shared_ptr<FakeRecognizer> recognizer;  // null: none for any locale
  std::optional<std::string> askedLocale;
  Permission permission = Permission::authorized;
  int reads = 0;

  std::shared_ptr<SpeechRecognizer> makeRecognizer(const std::optional<std::string>& id) override {
    askedLocale = id;
    return recognizer;
  }
  Permission authorizationStatus() override {
    ++reads;
    return permission;
  }
};

}  // namespace velmora
