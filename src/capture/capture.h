#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "audio/audio_buffer.h"
#include "system/permission.h"

namespace velmora {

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
  // The microphone and room the audio comes from, as far as the backend
  // can tell: what is learned about the audio is kept per profile.
  std::string profile = {};
};

// A device being captured.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
  // Once this returns no buffer is delivered any more.
  virtual void stop() = 0;
};

// The step at which a device could not be captured.
struct CaptureError {
  enum class Step {
    open,  // the device could not be opened; `detail` says why
    use,   // it opened, but no stream could be made for it
    read,  // the stream could not be connected
  };
  Step step;
  std::string detail;
};

// What a stream tells besides its buffers, on the capture thread.
struct CaptureNotices {
  // Once, when capture ends by itself: the device went away or the input
  // ran out. The text says what happened; it is empty for the plain end of
  // a recording.
  std::function<void(const std::string& reason)> ended;
  // The stream now comes from another device (a headset was plugged in, or
  // the user moved it), named here; buffers keep their format.
  std::function<void(const std::string& device)> moved;
};

class CaptureService {
 public:
  virtual ~CaptureService() = default;

  // Whether this program may capture at all. A plain read: nothing prompts.
  virtual Permission authorizationStatus() = 0;

  virtual std::optional<CaptureDevice> defaultDevice() = 0;

  // Opens `device` and starts delivering its buffers to `delegate`, which
  // must outlive the stream.
  virtual std::variant<std::unique_ptr<CaptureStream>, CaptureError> start(
      const CaptureDevice& device, CaptureDelegate& delegate, CaptureNotices notices) = 0;
};

}  // namespace velmora
