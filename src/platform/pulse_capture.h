#pragma once

#include <memory>

#include "platform/capture.h"
#include "platform/pulse_connection.h"

namespace velmora {

// The microphone through the PulseAudio client library: the server's
// default source, recorded in 32-bit float at the source's own rate and
// channel count, in fragments of about 20 ms.
//
// The connection is made on first use, so commands that never ask about
// the microphone never touch the server. Nothing prompts: access is
// authorized unless the server refuses this client.
class PulseCapture final : public CaptureService {
 public:
  PulseCapture();

  Permission authorizationStatus() override;
  void requestAccess(std::function<void()> done) override;
  std::optional<CaptureDevice> defaultDevice() override;
  std::unique_ptr<CaptureSession> makeSession() override;
  std::variant<std::shared_ptr<CaptureInput>, std::string> makeInput(
      const CaptureDevice& device) override;
  std::shared_ptr<CaptureOutput> makeOutput() override;

 private:
  std::shared_ptr<PulseConnection> connection_;
};

}  // namespace velmora
