/*
 * Plays a sound file as if it were being recorded. makeInput() opens the file, the session takes
 * that input and an output, and startRunning() begins a thread that reads, paces and delivers
 * buffers until the file ends or stopRunning() is called. The mutex guards the stop flag and is
 * held during each delivery, which is what lets a stop wait for the buffer in progress.
 */
#include "platform/file_capture.h"

#include <sndfile.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/basic_capture_output.h"
#include "platform/levels.h"

namespace velmora {
namespace {

// Owns the open file handle and closes it when the last holder of the input lets go.
class FileInput final : public CaptureInput {
 public:
  explicit FileInput(SNDFILE* file, SF_INFO info) : file(file), info(info) {}
  ~FileInput() override { sf_close(file); }
  SNDFILE* const file;
  const SF_INFO info;
};

class FileSession final : public CaptureSession {
 public:
  ~FileSession() override { stopRunning(); }

  bool canAddInput(CaptureInput&) override { return true; }
  void addInput(std::shared_ptr<CaptureInput> input) override {
    input_ = std::static_pointer_cast<FileInput>(std::move(input));
  }
  bool canAddOutput(CaptureOutput&) override { return true; }
  void addOutput(std::shared_ptr<CaptureOutput> output) override {
    output_ = std::static_pointer_cast<BasicCaptureOutput>(std::move(output));
  }
  void setEndHandler(std::function<void(const std::string&)> handler) override {
    onEnd_ = std::move(handler);
  }

  void startRunning() override {
    // Needs both ends wired, and ignores a second start while the thread exists.
    if (!input_ || !output_ || thread_.joinable()) return;
    thread_ = std::thread([this] { deliver(); });
  }

  void stopRunning() override {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    // The end handler runs on the capture thread and may stop the session from there; a thread
    // that joined itself would never finish.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

 private:
  void deliver() {
    const SF_INFO& info = input_->info;
    // At 44100 Hz this is 882 frames, or 20 ms. Rates below 50 would round down to 0, so at least
    // one frame is read. The period is worked out from the rounded count: 11025 Hz gives 220
    // frames and about 19.95 ms, which keeps the pace true to the file.
    const sf_count_t frames = std::max(1, info.samplerate / 50);
    auto period = std::chrono::duration<double>(static_cast<double>(frames) / info.samplerate);
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      AudioBuffer buffer{static_cast<double>(info.samplerate),
                         static_cast<uint32_t>(info.channels),
                         std::vector<float>(static_cast<size_t>(frames * info.channels))};
      sf_count_t got = sf_readf_float(input_->file, buffer.samples.data(), frames);
      // The last read may be short, and the unused tail must not be delivered as silence.
      buffer.samples.resize(static_cast<size_t>(got * info.channels));
      {
        // Delivery happens under the lock, so once stopRunning() holds it
        // no buffer is on its way.
        std::lock_guard lock(mutex_);
        // Tested before the end of the file, so a stopped session does not report an end as well.
        if (stopped_) return;
        if (got <= 0) break;
        if (auto* delegate = output_->delegate()) {
          delegate->captureOutput(buffer, channelLevels(buffer));
        }
      }
      // Counted from the previous deadline, not from now, so time spent in the delegate does not
      // add up as drift.
      next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
      std::this_thread::sleep_until(next);
    }
    // The lock is released by now, so the handler can call stopRunning().
    if (onEnd_) onEnd_("");
  }

  std::shared_ptr<FileInput> input_;
  std::shared_ptr<BasicCaptureOutput> output_;
  std::function<void(const std::string&)> onEnd_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace

void FileCapture::requestAccess(std::function<void()> done) {
  std::thread(std::move(done)).detach();
}

std::optional<CaptureDevice> FileCapture::defaultDevice() {
  auto slash = path_.find_last_of('/');
  return CaptureDevice{path_, slash == std::string::npos ? path_ : path_.substr(slash + 1)};
}

std::unique_ptr<CaptureSession> FileCapture::makeSession() {
  return std::make_unique<FileSession>();
}

std::variant<std::shared_ptr<CaptureInput>, std::string> FileCapture::makeInput(
    const CaptureDevice& device) {
  SF_INFO info{};
  SNDFILE* file = sf_open(device.id.c_str(), SFM_READ, &info);
  // With no handle to ask, libsndfile's null argument gives the error of the failed open.
  if (!file) return std::string(sf_strerror(nullptr));
  return std::make_shared<FileInput>(file, info);
}

std::shared_ptr<CaptureOutput> FileCapture::makeOutput() {
  return std::make_shared<BasicCaptureOutput>();
}

}  // namespace velmora
