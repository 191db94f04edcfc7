#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "audio/audio_buffer.h"

struct sf_private_tag;

namespace velmora {

class Process;

// Writes the captured audio to a 16-bit little-endian PCM file, best effort.
//
// The file is created at the first usable buffer, so its rate and channel
// count are the capture's, and nothing is created when no audio arrives.
// The container follows the extension: .caf, .aif/.aiff/.aifc (AIFF-C with
// little-endian samples), .raw/.pcm (no header), anything else WAV. At the
// first failure one "audio-out: " line goes to standard error, the file
// keeps what was written, and every later buffer is ignored.
//
// append() runs on the capture thread and close() on the main thread while
// capture may still deliver; they exclude each other, and a buffer that
// comes during or after close() is dropped rather than reopening the path.
class AudioRecorder {
 public:
  AudioRecorder(std::string path, Process& process);
  ~AudioRecorder();
  AudioRecorder(const AudioRecorder&) = delete;
  AudioRecorder& operator=(const AudioRecorder&) = delete;

  void append(const AudioBuffer& buffer);
  void close();

  // The libsndfile major format chosen for `path`.
  static int containerFor(const std::string& path);

 private:
  bool create(const AudioBuffer& first);
  void give(const std::string& message);

  std::mutex mutex_;
  const std::string path_;
  Process& process_;
  sf_private_tag* file_ = nullptr;
  int rate_ = 0;
  int channels_ = 0;
  std::vector<short> pcm_;  // conversion buffer, reused
  bool failed_ = false;
  bool closed_ = false;
};

}  // namespace velmora
