#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "platform/audio_buffer.h"
#include "platform/permission.h"

namespace velmora {

// The floor of every level, in dB.
inline constexpr float kLevelFloor = -160.0f;

// Receives every captured buffer, serially and in capture order, on the
// capture thread, with the average power of each channel in dB.
class CaptureDelegate {
 public:
  virtual ~CaptureDelegate() = default;
  virtual void captureOutput(const AudioBuffer& buffer, std::span<const float> channelLevels) = 0;
};

struct CaptureDevice {
  std::string id;    // the backend's name for it
  std::string name;  // the display name
};

// An opened device, ready to be added to a session.
class CaptureInput {
 public:
  virtual ~CaptureInput() = default;
};

// The audio data output: where buffers leave the session.
class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;
  // Not owned; must outlive the session.
  virtual void setDelegate(CaptureDelegate* delegate) = 0;
};

class CaptureSession {
 public:
  virtual ~CaptureSession() = default;
  virtual bool canAddInput(CaptureInput& input) = 0;
  virtual void addInput(std::shared_ptr<CaptureInput> input) = 0;
  virtual bool canAddOutput(CaptureOutput& output) = 0;
  virtual void addOutput(std::shared_ptr<CaptureOutput> output) = 0;
  virtual void startRunning() = 0;
  // Once this returns no buffer is delivered any more.
  virtual void stopRunning() = 0;
  // Called once, on the capture thread, when capture ends by itself: the
  // device went away or the input ran out. The text says what happened;
  // it is empty for the plain end of a file.
  virtual void setEndHandler(std::function<void(const std::string& reason)> handler) = 0;
};

class CaptureService {
 public:
  virtual ~CaptureService() = default;
  virtual Permission authorizationStatus() = 0;
  // `done` is called once, on another thread.
  virtual void requestAccess(std::function<void()> done) = 0;
  virtual std::optional<CaptureDevice> defaultDevice() = 0;
  virtual std::unique_ptr<CaptureSession> makeSession() = 0;
  // The opened device, or the description of why it could not be opened.
  virtual std::variant<std::shared_ptr<CaptureInput>, std::string> makeInput(
      const CaptureDevice& device) = 0;
  virtual std::shared_ptr<CaptureOutput> makeOutput() = 0;
};

}  // namespace velmora
