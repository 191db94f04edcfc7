#include "capture/file/file_capture.h"

#include <sndfile.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "audio/levels.h"
#include "system/threads.h"

namespace velmora {
namespace {

// The file and the delivery of its buffers, shared with the reading thread,
// which closes the file when it ends.
struct Delivery {
  Delivery(SNDFILE* file, SF_INFO info, CaptureDelegate& delegate, CaptureNotices notices)
      : file(file), info(info), delegate(delegate), notices(std::move(notices)) {}
  ~Delivery() { sf_close(file); }

  SNDFILE* const file;
  const SF_INFO info;
  CaptureDelegate& delegate;
  const CaptureNotices notices;
  std::mutex mutex;
  bool stopped = false;

  // One buffer every 20 ms of audio, until the end or a stop.
  void run() {
    const sf_count_t frames = std::max(1, info.samplerate / 50);
    auto period = std::chrono::duration<double>(static_cast<double>(frames) / info.samplerate);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      AudioBuffer buffer{static_cast<double>(info.samplerate), static_cast<uint32_t>(info.channels),
                         std::vector<float>(static_cast<size_t>(frames * info.channels))};
      sf_count_t got = sf_readf_float(file, buffer.samples.data(), frames);
      buffer.samples.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0) * info.channels));
      {
        // Delivery happens under the lock, so once stop() holds it no
        // buffer is on its way.
        std::lock_guard lock(mutex);
        if (stopped) return;
        if (got <= 0) break;
        delegate.captureOutput(buffer, channelLevels(buffer));
      }
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(next);
    }
    end("");
  }

  void end(const std::string& reason) {
    if (notices.ended) notices.ended(reason);
  }
};

class FileStream final : public CaptureStream {
 public:
  explicit FileStream(std::shared_ptr<Delivery> delivery) : delivery_(std::move(delivery)) {}

  // Starts reading; false when no thread could be started for it.
  bool start() {
    return startThread([delivery = delivery_] { delivery->run(); },
                       [delivery = delivery_](const std::string& what) {
                         delivery->end("reading the recording failed: " + what);
                       });
  }

  ~FileStream() override { stop(); }

  void stop() override {
    std::lock_guard lock(delivery_->mutex);
    delivery_->stopped = true;
  }

 private:
  std::shared_ptr<Delivery> delivery_;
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
    auto stream = std::make_unique<FileStream>(
        std::make_shared<Delivery>(file, info, delegate, std::move(notices)));
    if (!stream->start()) return CaptureError{CaptureError::Step::read, "no thread to read it"};
    return stream;
  }

 private:
  const std::string path_;
};

}  // namespace

std::unique_ptr<CaptureService> newFileCapture(std::string path) {
  return std::make_unique<FileCapture>(std::move(path));
}

}  // namespace velmora
