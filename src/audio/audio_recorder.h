#pragma once

#include <memory>
#include <string>

#include "audio/audio_buffer.h"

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
// append() runs on the capture thread and only converts and queues: the
// file is opened and written on a thread of its own, so a FIFO or a stalled
// disk never holds up capture. A queue holding more than 10 s of audio
// means the disk cannot keep up, and recording gives up. close() runs on
// the main thread while capture may still deliver: later buffers are
// dropped rather than reopening the path, and it waits at most 2 s for the
// queue to reach the file.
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
  struct State;
  // Shared with the writing thread, which may outlive this object when the
  // file blocks for good.
  std::shared_ptr<State> state_;
};

}  // namespace velmora
