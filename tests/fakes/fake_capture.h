#pragma once

#include <memory>

#include "capture/capture.h"

namespace velmora {

// A stream that delivers what the test hands it.
class FakeStream final : public CaptureStream {
 public:
  FakeStream(CaptureDelegate& delegate, CaptureNotices notices)
      : notices(std::move(notices)), delegate_(delegate) {}

  const CaptureNotices notices;  // for the test to call
  bool stopped = false;

  void stop() override { stopped = true; }

  // One buffer, as the capture thread would deliver it while running.
  void deliver(const AudioBuffer& buffer, std::vector<float> levels) {
    if (!stopped) delegate_.captureOutput(buffer, levels);
  }

 private:
  CaptureDelegate& delegate_;
};

class FakeCapture final : public CaptureService {
 public:
  Permission permission = Permission::authorized;
  int reads = 0;
  std::optional<CaptureDevice> device = CaptureDevice{"fake-mic", "Fake Microphone"};
  std::optional<CaptureError> error;  // what start() answers, when set
  FakeStream* stream = nullptr;       // the last one started

  Permission authorizationStatus() override {
    ++reads;
    return permission;
  }
  std::optional<CaptureDevice> defaultDevice() override { return device; }
  std::variant<std::unique_ptr<CaptureStream>, CaptureError> start(
      const CaptureDevice&, CaptureDelegate& delegate, CaptureNotices notices) override {
    if (error) return *error;
    auto made = std::make_unique<FakeStream>(delegate, std::move(notices));
    stream = made.get();
    return made;
  }
};

}  // namespace velmora
