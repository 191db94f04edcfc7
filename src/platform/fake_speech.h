/*
 * Scripts speech recognition for tests. The service returns whatever recognizer the test put in
 * it, or null, and notes the locale asked for. The recognizer keeps the last request it made and
 * the last handler it was given, so the test can inspect the audio and send results or errors
 * through report(). A handler must have been set by startTask() before a posted report runs.
 */
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/main_loop.h"
#include "platform/speech.h"

namespace velmora {

// A request that keeps what it was given.
class FakeRequest final : public RecognitionRequest {
 public:
  void append(const AudioBuffer& buffer) override {
    std::lock_guard lock(mutex_);
    // Keeps a copy under the lock, so a test can count on one thread while buffers arrive on
    // another.
    appended_.push_back(buffer);
  }
  void endAudio() override { ended = true; }

  size_t appendedCount() const {
    std::lock_guard lock(mutex_);
    return appended_.size();
  }

  bool ended = false;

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
  ResultHandler handler;

  bool supportsOnDeviceRecognition() const override { return onDevice; }
  std::string locale() const override { return tag; }
  std::shared_ptr<RecognitionRequest> makeRequest() override {
    request = std::make_shared<FakeRequest>();
    return request;
  }
  std::shared_ptr<RecognitionTask> startTask(std::shared_ptr<RecognitionRequest>,
                                             ResultHandler h) override {
    handler = std::move(h);
    return std::make_shared<RecognitionTask>();
  }

  void report(std::optional<RecognitionResult> result, std::optional<RecognitionError> error) {
    // The handler is looked up when the loop runs the task, so the latest startTask() gets the
    // report. The task holds a plain pointer, and the recognizer must outlive it.
    loop_.post([this, result, error] { handler(result, error); });
  }

 private:
  MainLoop& loop_;
};

class FakeSpeech final : public SpeechService {
 public:
  std::shared_ptr<FakeRecognizer> recognizer;  // null: none for any locale
  std::optional<std::string> askedLocale;
  Permission permission = Permission::authorized;
  Permission afterRequest = Permission::authorized;
  int reads = 0;
  int requests = 0;

  std::shared_ptr<SpeechRecognizer> makeRecognizer(const std::optional<std::string>& id) override {
    askedLocale = id;
    return recognizer;
  }
  Permission authorizationStatus() override {
    ++reads;
    return permission;
  }
  void requestAuthorization(std::function<void()> done) override {
    ++requests;
    // In place before `done` runs on its thread, and that thread is joined before this returns.
    permission = afterRequest;
    std::thread(std::move(done)).join();
  }
};

}  // namespace velmora
