#include "capture/file/file_capture.h"

#include <sndfile.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "audio/levels.h"

namespace velmora {
namespace {

// Reads the file on a thread of its own, one buffer every 20 ms of audio.
class FileStream final : public CaptureStream {
 public:
  FileStream(SNDFILE* file, SF_INFO info, CaptureDelegate& delegate, CaptureNotices notices)
      : file_(file), info_(info), delegate_(delegate), notices_(std::move(notices)) {
    thread_ = std::thread([this] { deliver(); });
  }

  ~FileStream() override {
    stop();
    if (thread_.joinable()) thread_.detach();  // only when destroyed from its own end handler
    sf_close(file_);
  }

  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void deliver() {
    const sf_count_t frames = std::max(1, info_.samplerate / 50);
    auto period = std::chrono::duration<double>(static_cast<double>(frames) / info_.samplerate);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      AudioBuffer buffer{static_cast<double>(info_.samplerate),
                         static_cast<uint32_t>(info_.channels),
                         std::vector<float>(static_cast<size_t>(frames * info_.channels))};
      sf_count_t got = sf_readf_float(file_, buffer.samples.data(), frames);
      buffer.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0) * info_.channels));
      {
        // Delivery happens under the lock, so once stop() holds it no
        // buffer is on its way.
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        if (got <= 0) break;
        delegate_.captureOutput(buffer, channelLevels(buffer));
      }
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(next);
    }
    if (notices_.ended) notices_.ended("");
  }

  SNDFILE* const file_;
  const SF_INFO info_;
  CaptureDelegate& delegate_;
  const CaptureNotices notices_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::thread thread_;
};

class FileCapture final : public CaptureService {
 public:
  explicit FileCapture(std::string path) : path_(std::move(path)) {}

  Permission authorizationStatus() override { return Permission::authorized; }

  std::optional<CaptureDevice> defaultDevice() override {
    auto slash = path_.find_last_of('/');
    // Recordings come from anywhere: they share one profile.
    return CaptureDevice{path_, slash == std::string::npos ? path_ : path_.substr(slash + 1),
                         "recording"};
  }

  std::variant<std::unique_ptr<CaptureStream>, CaptureError> start(
      const CaptureDevice& device, CaptureDelegate& delegate, CaptureNotices notices) override {
    SF_INFO info{};
    SNDFILE* file = sf_open(device.id.c_str(), SFM_READ, &info);
    if (!file) return CaptureError{CaptureError::Step::open, sf_strerror(nullptr)};
    return std::make_unique<FileStream>(file, info, delegate, std::move(notices));
  }

 private:
  const std::string path_;
};

}  // namespace

std::unique_ptr<CaptureService> newFileCapture(std::string path) {
  return std::make_unique<FileCapture>(std::move(path));
}

}  // namespace velmora
