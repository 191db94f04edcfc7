#include "audio/audio_recorder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "system/file_io.h"
#include "system/process.h"
#include "system/threads.h"

namespace velmora {
namespace {

constexpr double kLongestQueueSeconds = 10.0;

// The folder of `path` is sticky and writable by others, as /tmp is.
bool sharedFolder(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
}
constexpr auto kLongestCloseWait = std::chrono::seconds(2);

}  // namespace

struct AudioRecorder::State {
  State(std::string path, Process& process) : path(std::move(path)), process(process) {}

  const std::string path;
  Process& process;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::vector<short>> queue;  // converted buffers, in order
  size_t queuedFrames = 0;
  int rate = 0;  // of the first usable buffer; 0 before it, and no writer
  int channels = 0;
  bool failed = false;     // one line written; nothing more is taken
  bool closing = false;    // nothing more is taken; write what is queued, then close
  bool done = false;       // the writer has finished
  bool abandoned = false;  // close() stopped waiting: the writer is stuck

  // With the lock held: the line, once, and no further buffer. Not after
  // close() gave up on the writer: whoever reads the lines may be gone.
  void give(const std::string& message) {
    if (failed || abandoned) return;
    failed = true;
    process.writeErr("audio-out: " + message + "\n");
  }

  void write();
  SNDFILE* open();
};

AudioRecorder::AudioRecorder(std::string path, Process& process)
    : state_(std::make_shared<State>(std::move(path), process)) {}

AudioRecorder::~AudioRecorder() { close(); }

int AudioRecorder::containerFor(const std::string& path) {
  std::string ext;
  if (auto dot = path.find_last_of('.');
      dot != std::string::npos && path.find('/', dot) == std::string::npos) {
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
  // Buffers without a format or without frames are skipped silently.
  if (!buffer.hasFormat() || buffer.frames() == 0) return;
  // Converted here rather than by libsndfile, whose clipping conversion
  // truncates: each sample is rounded to the nearest step and clipped.
  std::vector<short> pcm(buffer.samples.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    // Clipped before rounding: lrint of a value beyond long is undefined.
    float scaled = std::clamp(buffer.samples[i] * 32768.0f, -32768.0f, 32767.0f);
    pcm[i] = scaled != scaled ? 0 : static_cast<short>(std::lrint(scaled));
  }
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  if (s.failed || s.closing) return;
  const int rate = static_cast<int>(std::lround(buffer.sampleRate));
  const int channels = static_cast<int>(buffer.channels);
  if (s.rate == 0) {
    s.rate = rate;
    s.channels = channels;
    // Never joined: see State.
    bool started = startThread([state = state_] { state->write(); },
                               [state = state_](const std::string& what) {
                                 std::lock_guard lock(state->mutex);
                                 state->give(what);
                                 state->done = true;
                                 state->changed.notify_all();
                               });
    if (!started) {
      s.give("no thread could be started to write the recording");
      s.done = true;
      return;
    }
  } else if (rate != s.rate || channels != s.channels) {
    s.give("the audio format changed from " + std::to_string(s.rate) + " Hz, " +
           std::to_string(s.channels) + " channels to " + std::to_string(rate) + " Hz, " +
           std::to_string(channels) + " channels");
    s.changed.notify_all();
    return;
  }
  if (static_cast<double>(s.queuedFrames) > kLongestQueueSeconds * s.rate) {
    s.give("the disk is not keeping up; recording stopped");
    s.changed.notify_all();
    return;
  }
  s.queuedFrames += buffer.frames();
  s.queue.push_back(std::move(pcm));
  s.changed.notify_all();
}

void AudioRecorder::close() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.closing = true;
  s.changed.notify_all();
  if (s.rate != 0 && !s.changed.wait_for(lock, kLongestCloseWait, [&] { return s.done; })) {
    s.abandoned = true;
  }
}

SNDFILE* AudioRecorder::State::open() {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = containerFor(path) | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
  auto fail = [this](const std::string& message) {
    std::lock_guard lock(mutex);
    give(message);
    return nullptr;
  };
  // O_NONBLOCK: a FIFO with no reader fails at once (ENXIO) instead of
  // waiting for one. Owner-only from the first instant, whatever the umask;
  // fchmod also takes the mode away from a file that already existed,
  // before anything is written or truncated: a file that cannot be made
  // ours alone (one of another user's, say) is left as it was. Only a
  // regular file's mode is ours to change: a path such as /dev/null keeps
  // its own.
  //
  // In a folder that is sticky and writable by others (/tmp), anyone may
  // have planted a link at the path to make us write over a file of ours:
  // a link there is refused, whatever the system's protected_symlinks.
  const bool shared = sharedFolder(path);
  int fd = ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | (shared ? O_NOFOLLOW : 0), 0600);
  if (fd < 0 && shared && errno == ELOOP) {
    return fail(path + " is a symbolic link in a folder that others can write to; not recording");
  }
  if (fd < 0) return fail(systemError(errno));
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (::fchmod(fd, 0600) != 0) {
      int error = errno;
      ::close(fd);
      return fail("cannot make the file readable by its owner only: " + systemError(error));
    }
    if (::ftruncate(fd, 0) != 0) {
      int error = errno;
      ::close(fd);
      return fail(systemError(error));
    }
  }
  SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (!file) return fail(sf_strerror(nullptr));
  // The header is kept true after every write, so that a recording cut
  // short by a kill or a crash still plays and holds every frame written.
  sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  return file;
}

void AudioRecorder::State::write() {
  SNDFILE* file = open();
  for (;;) {
    std::vector<short> pcm;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return !queue.empty() || closing || failed; });
      // What was queued before a failure on the capture side still goes
      // in; a failure here ends the writing at once.
      if (queue.empty() || !file) break;
      pcm = std::move(queue.front());
      queue.pop_front();
      queuedFrames -= pcm.size() / static_cast<size_t>(channels);
    }
    const sf_count_t frames = static_cast<sf_count_t>(pcm.size()) / channels;
    if (sf_writef_short(file, pcm.data(), frames) != frames) {
      std::lock_guard lock(mutex);
      give(sf_strerror(file));
      break;
    }
  }
  if (file) sf_close(file);
  std::lock_guard lock(mutex);
  queue.clear();
  done = true;
  changed.notify_all();
}

}  // namespace velmora
