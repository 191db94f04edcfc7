#include "capture/pulse/pulse_capture.h"

#include <cstdlib>
#include <cstring>

#include "audio/levels.h"
#include "capture/pulse/pulse_connection.h"

namespace velmora {
namespace {

constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

struct Source {
  std::string name;
  std::string description;
  pa_sample_spec format{};
  pa_channel_map map{};
  // What a speaker plays, which PulseAudio offers as the default source
  // when there is no input device: not a microphone.
  bool monitor = false;
};

// With the lock held.
std::optional<Source> lookUpSource(PulseConnection& connection, const std::string& name) {
  struct Query {
    std::optional<Source> source;
  } query;
  pa_operation* operation = pa_context_get_source_info_by_name(
      connection.context(), name.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol != 0 || !info) return;
        static_cast<Query*>(data)->source =
            Source{info->name, info->description ? info->description : info->name,
                   info->sample_spec, info->channel_map, info->monitor_of_sink != PA_INVALID_INDEX};
      },
      &query);
  if (!connection.complete(operation)) return std::nullopt;
  if (!query.source) connection.noteError();
  return query.source;
}

// With the lock held.
std::optional<std::string> defaultSourceName(PulseConnection& connection) {
  std::optional<std::string> name;
  pa_operation* operation = pa_context_get_server_info(
      connection.context(),
      [](pa_context*, const pa_server_info* info, void* data) {
        if (info && info->default_source_name) {
          *static_cast<std::optional<std::string>*>(data) = info->default_source_name;
        }
      },
      &name);
  if (!connection.complete(operation)) return std::nullopt;
  return name;
}

// A record stream on one source. Its callbacks run on the connection's
// loop thread, with the loop's lock held.
class PulseStream final : public CaptureStream {
 public:
  PulseStream(std::shared_ptr<PulseConnection> connection, Source source, CaptureDelegate& delegate,
              CaptureNotices notices)
      : connection_(std::move(connection)),
        source_(std::move(source)),
        delegate_(delegate),
        notices_(std::move(notices)) {}

  ~PulseStream() override {
    stop();
    PulseLock lock(*connection_);
    if (stream_) {
      detach();
      pa_stream_unref(stream_);
    }
  }

  // Makes the stream in float at the source's own format, connects it and
  // starts it; the step that failed, if one did.
  std::optional<CaptureError> start() {
    PulseLock lock(*connection_);
    spec_ = pa_sample_spec{PA_SAMPLE_FLOAT32NE, source_.format.rate, source_.format.channels};
    stream_ = pa_stream_new(connection_->context(), "Dictation", &spec_, &source_.map);
    if (!stream_) {
      connection_->noteError();
      return CaptureError{CaptureError::Step::use, connection_->errorText()};
    }
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseStream*>(self)->onState(); }, this);
    pa_stream_set_read_callback(
        stream_, [](pa_stream*, size_t, void* self) { static_cast<PulseStream*>(self)->onRead(); },
        this);
    pa_stream_set_moved_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseStream*>(self)->onMoved(); }, this);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // server defaults for all but the fragment
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &spec_));
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, source_.name.c_str(), &attr, flags) < 0) {
      connection_->noteError();
      return CaptureError{CaptureError::Step::read, connection_->errorText()};
    }
    connection_->waitUntil([this] {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return CaptureError{CaptureError::Step::read, connection_->errorText()};
    }
    running_ = true;
    if (pa_operation* operation = pa_stream_cork(stream_, 0, nullptr, nullptr)) {
      pa_operation_unref(operation);
    }
    return std::nullopt;
  }

  // Callbacks run on the loop thread under the lock, so once the lock is
  // ours none is running, and the flag keeps later ones from delivering.
  void stop() override {
    PulseLock lock(*connection_);
    running_ = false;
    if (stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
      detach();
      pa_stream_disconnect(stream_);
    }
  }

 private:
  // No callback reaches this object any more, also while the connection
  // winds the stream down later.
  void detach() {
    cancelLookUp();
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  }

  void onRead() {
    while (pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
      // No data with a size is a hole in the stream: nothing to deliver.
      if (data && running_) {
        // This is the library's thread: what the consumers throw (no
        // memory) ends capture with a reason, never the process.
        try {
          deliver(static_cast<const float*>(data), bytes / sizeof(float));
        } catch (const std::exception& error) {
          end(std::string("capture failed: ") + error.what());
        }
      }
      pa_stream_drop(stream_);
    }
  }

  void deliver(const float* samples, size_t count) {
    AudioBuffer buffer{static_cast<double>(spec_.rate), spec_.channels,
                       std::vector<float>(samples, samples + count)};
    delegate_.captureOutput(buffer, channelLevels(buffer));
  }

  void onState() {
    connection_->signal();
    pa_stream_state_t state = pa_stream_get_state(stream_);
    if (running_ && !PA_STREAM_IS_GOOD(state)) {
      connection_->noteError();
      end(source_.description + " stopped: " + connection_->errorText());
    }
  }

  // The server moved the stream to another source. When the source we
  // opened is still there, that was a choice (a headset plugged in, the
  // user's): capture goes on from the new one, in the same format. When
  // it is gone, the server only rescued the stream, and the microphone is
  // lost. Both are asked without waiting: this runs on the loop thread.
  void onMoved() {
    if (!running_) return;
    cancelLookUp();
    sourceStillThere_ = false;
    lookingUp_ = pa_context_get_source_info_by_name(
        connection_->context(), source_.name.c_str(),
        [](pa_context*, const pa_source_info* info, int eol, void* self) {
          auto* stream = static_cast<PulseStream*>(self);
          if (info) stream->sourceStillThere_ = true;
          if (eol == 0 || !stream->running_) return;
          if (stream->sourceStillThere_) {
            stream->lookUpNewSource();
          } else {
            stream->end(stream->source_.description + " was replaced by " +
                        pa_stream_get_device_name(stream->stream_));
          }
        },
        this);
  }

  void lookUpNewSource() {
    if (!notices_.moved) return;
    pa_operation_unref(lookingUp_);
    lookingUp_ = pa_context_get_source_info_by_index(
        connection_->context(), pa_stream_get_device_index(stream_),
        [](pa_context*, const pa_source_info* info, int eol, void* self) {
          auto* stream = static_cast<PulseStream*>(self);
          if (eol != 0 || !info || !stream->running_) return;
          stream->notices_.moved(info->description ? info->description : info->name);
        },
        this);
  }

  void cancelLookUp() {
    if (!lookingUp_) return;
    pa_operation_cancel(lookingUp_);
    pa_operation_unref(lookingUp_);
    lookingUp_ = nullptr;
  }

  void end(const std::string& reason) {
    running_ = false;
    if (notices_.ended) notices_.ended(reason);
  }

  std::shared_ptr<PulseConnection> connection_;
  const Source source_;
  CaptureDelegate& delegate_;
  const CaptureNotices notices_;
  // After a move: whether the source opened is still there, then the new
  // one's name.
  pa_operation* lookingUp_ = nullptr;
  bool sourceStillThere_ = false;
  pa_stream* stream_ = nullptr;
  pa_sample_spec spec_{};
  bool running_ = false;
};

class PulseCapture final : public CaptureService {
 public:
  Permission authorizationStatus() override {
    connection_->connect();
    return connection_->accessDenied() ? Permission::denied : Permission::authorized;
  }

  std::optional<CaptureDevice> defaultDevice() override {
    if (!connection_->connect()) return std::nullopt;
    PulseLock lock(*connection_);
    // PULSE_SOURCE picks the source for every PulseAudio client.
    const char* chosen = std::getenv("PULSE_SOURCE");
    auto name =
        chosen && *chosen ? std::optional<std::string>(chosen) : defaultSourceName(*connection_);
    if (!name) return std::nullopt;
    auto source = lookUpSource(*connection_, *name);
    if (!source || source->monitor) return std::nullopt;
    return CaptureDevice{source->name, source->description, "pulse:" + source->name};
  }

  std::variant<std::unique_ptr<CaptureStream>, CaptureError> start(
      const CaptureDevice& device, CaptureDelegate& delegate, CaptureNotices notices) override {
    std::optional<Source> source;
    if (connection_->connect()) {
      PulseLock lock(*connection_);
      source = lookUpSource(*connection_, device.id);
    }
    if (!source) return CaptureError{CaptureError::Step::open, connection_->errorText()};
    auto stream = std::make_unique<PulseStream>(connection_, std::move(*source), delegate,
                                                std::move(notices));
    if (auto error = stream->start()) return *error;
    return stream;
  }

 private:
  std::shared_ptr<PulseConnection> connection_ = std::make_shared<PulseConnection>();
};

}  // namespace

std::unique_ptr<CaptureService> newPulseCapture() { return std::make_unique<PulseCapture>(); }

}  // namespace velmora
