#pragma once

#include <string>

#include "platform/capture.h"

namespace velmora {

// A recording that stands in for the microphone: any file libsndfile
// reads, delivered at real-time pace in buffers of about 20 ms on a
// capture thread of its own. The end of the file ends capture, as if the
// host had asked to stop. The device is named after the file.
class FileCapture final : public CaptureService {
 public:
  explicit FileCapture(std::string path) : path_(std::move(path)) {}

  Permission authorizationStatus() override { return Permission::authorized; }
  void requestAccess(std::function<void()> done) override;
  std::optional<CaptureDevice> defaultDevice() override;
  std::unique_ptr<CaptureSession> makeSession() override;
  std::variant<std::shared_ptr<CaptureInput>, std::string> makeInput(
      const CaptureDevice& device) override;
  std::shared_ptr<CaptureOutput> makeOutput() override;

 private:
  const std::string path_;
};

}  // namespace velmora
