#include "audio/audio_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "system/process.h"

namespace velmora {

AudioRecorder::AudioRecorder(std::string path, Process& process)
    : path_(std::move(path)), process_(process) {}

AudioRecorder::~AudioRecorder() { close(); }

int AudioRecorder::containerFor(const std::string& path) {
  std::string ext;
  if (auto dot = path.find_last_of('.'); dot != std::string::npos &&
                                         path.find('/', dot) == std::string::npos) {
    ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  }
  if (ext == "caf") return SF_FORMAT_CAF;
  if (ext == "aif" || ext == "aiff" || ext == "aifc") return SF_FORMAT_AIFF;
  if (ext == "raw" || ext == "pcm") return SF_FORMAT_RAW;
  return SF_FORMAT_WAV;
}

void AudioRecorder::append(const AudioBuffer& buffer) {
  std::lock_guard lock(mutex_);
  if (failed_ || closed_) return;
  // Buffers without a format or without frames are skipped silently.
  if (!buffer.hasFormat() || buffer.frames() == 0) return;
  if (!file_ && !create(buffer)) return;
  if (static_cast<int>(buffer.channels) != channels_ || std::lround(buffer.sampleRate) != rate_) {
    give("the audio format changed from " + std::to_string(rate_) + " Hz, " +
         std::to_string(channels_) + " channels to " +
         std::to_string(std::lround(buffer.sampleRate)) + " Hz, " +
         std::to_string(buffer.channels) + " channels");
    return;
  }
  // Converted here rather than by libsndfile, whose clipping conversion
  // truncates: each sample is rounded to the nearest step and clipped.
  pcm_.resize(buffer.samples.size());
  for (size_t i = 0; i < pcm_.size(); ++i) {
    // Clipped before rounding: lrint of a value beyond long is undefined.
    float scaled = std::clamp(buffer.samples[i] * 32768.0f, -32768.0f, 32767.0f);
    pcm_[i] = scaled != scaled ? 0 : static_cast<short>(std::lrint(scaled));
  }
  sf_count_t frames = buffer.frames();
  if (sf_writef_short(file_, pcm_.data(), frames) != frames) give(sf_strerror(file_));
}

bool AudioRecorder::create(const AudioBuffer& first) {
  rate_ = static_cast<int>(std::lround(first.sampleRate));
  channels_ = static_cast<int>(first.channels);
  SF_INFO info{};
  info.samplerate = rate_;
  info.channels = channels_;
  info.format = containerFor(path_) | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  // Owner-only from the first instant, whatever the umask; fchmod also
  // takes the mode away from a file that already existed, before anything
  // is written or truncated: a file that cannot be made ours alone (one of
  // another user's, say) is left as it was. Only a regular file's mode is
  // ours to change: a path such as /dev/null keeps its own.
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    give(std::strerror(errno));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd, 0600) != 0) {
      give("cannot make the file readable by its owner only: " + std::string(std::strerror(errno)));
      ::close(fd);
      return false;
    }
    if (::ftruncate(fd, 0) != 0) {
      give(std::strerror(errno));
      ::close(fd);
      return false;
    }
  }
  file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file_) {
    give(sf_strerror(nullptr));
    return false;
  }
  // The header is kept true after every write, so that a recording cut
  // short by a kill or a crash still plays and holds every frame written.
  sf_command(file_, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return true;
}

void AudioRecorder::give(const std::string& message) {
  failed_ = true;
  if (file_) sf_close(file_);
  file_ = nullptr;
  process_.writeErr("audio-out: " + message + "\n");
}

void AudioRecorder::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  if (file_) sf_close(file_);
  file_ = nullptr;
}

}  // namespace velmora
