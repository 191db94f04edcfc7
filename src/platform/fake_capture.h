/*
 * Plays the capture side in tests, with no device and no audio thread. A test sets flags on the
 * service before makeSession() copies them, lets the code under test wire the session it gets,
 * then finds that session through the service's pointer. From there the test pushes buffers with
 * deliver() or calls onEnd itself.
 */
#pragma once

#include <memory>
#include <thread>

#include "platform/basic_capture_output.h"
#include "platform/capture.h"

namespace velmora {

// A session that delivers what the test hands it.
class FakeSession final : public CaptureSession {
 public:
  bool refuseInput = false;
  bool refuseOutput = false;
  bool running = false;
  bool stopped = false;
  std::shared_ptr<BasicCaptureOutput> output;
  std::function<void(const std::string&)> onEnd;

  bool canAddInput(CaptureInput&) override { return !refuseInput; }
  void addInput(std::shared_ptr<CaptureInput>) override {}
  bool canAddOutput(CaptureOutput&) override { return !refuseOutput; }
  void addOutput(std::shared_ptr<CaptureOutput> o) override {
    output = std::static_pointer_cast<BasicCaptureOutput>(std::move(o));
  }
  void startRunning() override { running = true; }
  void stopRunning() override {
    running = false;
    stopped = true;
  }
  void setEndHandler(std::function<void(const std::string&)> handler) override {
    onEnd = std::move(handler);
  }

  // One buffer, as the capture thread would deliver it while running.
  void deliver(const AudioBuffer& buffer, std::vector<float> levels) {
    // Buffers are dropped unless the session is running. While it runs, an output with a delegate
    // must already be in place, as neither pointer is checked.
    if (running) output->delegate()->captureOutput(buffer, levels);
  }
};

class FakeCapture final : public CaptureService {
 public:
  Permission permission = Permission::authorized;
  Permission afterRequest = Permission::authorized;
  int reads = 0;
  int requests = 0;
  std::optional<CaptureDevice> device = CaptureDevice{"fake-mic", "Fake Microphone"};
  std::optional<std::string> inputError;
  bool refuseInput = false;
  bool refuseOutput = false;
  FakeSession* session = nullptr;  // the last one made

  Permission authorizationStatus() override {
    ++reads;
    return permission;
  }
  void requestAccess(std::function<void()> done) override {
    ++requests;
    // Set before `done` starts, so a status read inside it sees the new answer. The join below
    // means `done` has finished when this returns, so it must not wait for the caller.
    permission = afterRequest;
    std::thread(std::move(done)).join();
  }
  std::optional<CaptureDevice> defaultDevice() override { return device; }
  std::unique_ptr<CaptureSession> makeSession() override {
    auto made = std::make_unique<FakeSession>();
    made->refuseInput = refuseInput;
    made->refuseOutput = refuseOutput;
    // Not owned: the pointer is good only while the caller keeps the session.
    session = made.get();
    return made;
  }
  std::variant<std::shared_ptr<CaptureInput>, std::string> makeInput(
      const CaptureDevice&) override {
    if (inputError) return *inputError;
    return std::make_shared<CaptureInput>();
  }
  std::shared_ptr<CaptureOutput> makeOutput() override {
    return std::make_shared<BasicCaptureOutput>();
  }
};

}  // namespace velmora
