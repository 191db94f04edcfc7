#pragma once

#include <atomic>

#include "platform/capture.h"

namespace velmora {

// An output that only remembers its delegate; the sessions of the real
// backends read it when they deliver.
class BasicCaptureOutput final : public CaptureOutput {
 public:
  void setDelegate(CaptureDelegate* delegate) override { delegate_ = delegate; }
  CaptureDelegate* delegate() const { return delegate_; }

 private:
  std::atomic<CaptureDelegate*> delegate_ = nullptr;
};

}  // namespace velmora
