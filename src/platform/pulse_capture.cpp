/*
 * Records from a PulseAudio source and passes the audio on as float buffers with their channel
 * levels. The service finds the default source and opens it by name. A session is then built in a
 * fixed order, canAddInput, addInput, canAddOutput, addOutput, startRunning, in which the two
 * checks do the real work of making and connecting the stream. Audio, state changes and moves
 * arrive as callbacks on PulseAudio's loop thread, and the connection's lock keeps them apart from
 * the host's calls.
 */
#include "platform/pulse_capture.h"

#include <cstring>
#include <thread>

#include "platform/basic_capture_output.h"
#include "platform/levels.h"

namespace velmora {
namespace {

constexpr pa_usec_t kFragment = 20 * 1000;  // 20 ms

struct Source {
  std::string name;
  std::string description;
  pa_sample_spec format{};
  pa_channel_map map{};
};

// With the lock held.
std::optional<Source> lookUpSource(PulseConnection& connection, const std::string& name) {
  struct Query {
    std::optional<Source> source;
  } query;
  pa_operation* operation = pa_context_get_source_info_by_name(
      connection.context(), name.c_str(),
      [](pa_context*, const pa_source_info* info, int eol, void* data) {
        // PulseAudio calls this with eol 0 for an entry, then with a positive eol at the end of
        // the list, or a negative one on failure.
        if (eol != 0 || !info) return;
        // The info belongs to the library and is gone after the callback, so the strings are
        // copied. A source without a description is shown by its name.
        static_cast<Query*>(data)->source =
            Source{info->name, info->description ? info->description : info->name,
                   info->sample_spec, info->channel_map};
      },
      &query);
  if (!connection.complete(operation)) return std::nullopt;
  // The query can complete without an entry, as for an unknown name. Noting the error here gives
  // makeInput() a text to return.
  if (!query.source) connection.noteError();
  return query.source;
}

// With the lock held.
std::optional<std::string> defaultSourceName(PulseConnection& connection) {
  std::optional<std::string> name;
  pa_operation* operation = pa_context_get_server_info(
      connection.context(),
      [](pa_context*, const pa_server_info* info, void* data) {
        // A server may have no default source; the name then stays empty and no device is offered.
        if (info && info->default_source_name) {
          *static_cast<std::optional<std::string>*>(data) = info->default_source_name;
        }
      },
      &name);
  if (!connection.complete(operation)) return std::nullopt;
  return name;
}

class PulseInput final : public CaptureInput {
 public:
  explicit PulseInput(Source source) : source(std::move(source)) {}
  const Source source;
};

class PulseSession final : public CaptureSession {
 public:
  explicit PulseSession(std::shared_ptr<PulseConnection> connection)
      : connection_(std::move(connection)) {}

  ~PulseSession() override {
    stopRunning();
    PulseLock lock(*connection_);
    // stopRunning() leaves the callbacks in place when the stream has already failed, so they are
    // cleared here before the reference is dropped. Otherwise a late one could reach a destroyed
    // session.
    if (stream_) {
      detach();
      pa_stream_unref(stream_);
    }
  }

  // A record stream in float at the source's own format.
  bool canAddInput(CaptureInput& input) override {
    auto& source = static_cast<PulseInput&>(input).source;
    PulseLock lock(*connection_);
    // One stream for each session: a second input is refused.
    if (stream_) return false;
    // Rate and channels stay the source's own, and only the sample type is set. The server
    // converts to native floats, which deliver() can then use directly.
    spec_ = pa_sample_spec{PA_SAMPLE_FLOAT32NE, source.format.rate, source.format.channels};
    stream_ = pa_stream_new(connection_->context(), "Dictation", &spec_, &source.map);
    if (!stream_) connection_->noteError();
    return stream_ != nullptr;
  }

  void addInput(std::shared_ptr<CaptureInput> input) override {
    input_ = std::static_pointer_cast<PulseInput>(std::move(input));
  }

  // Connects the stream, corked until startRunning().
  bool canAddOutput(CaptureOutput&) override {
    PulseLock lock(*connection_);
    // addInput() must come between the two checks, because the connect below needs the source's
    // name.
    if (!stream_ || !input_) return false;
    // Set before connecting, so that the state changes waited for below are seen.
    pa_stream_set_state_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseSession*>(self)->onState(); },
        this);
    pa_stream_set_read_callback(
        stream_, [](pa_stream*, size_t, void* self) { static_cast<PulseSession*>(self)->onRead(); },
        this);
    pa_stream_set_moved_callback(
        stream_, [](pa_stream*, void* self) { static_cast<PulseSession*>(self)->onMoved(); }, this);
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);  // server defaults for all but the fragment
    // At 48000 Hz in stereo, one second is 48000 * 2 * 4 = 384000 bytes, so 20 ms gives 7680.
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragment, &spec_));
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_record(stream_, input_->source.name.c_str(), &attr, flags) < 0) {
      connection_->noteError();
      return false;
    }
    // onState() signals each change. A stream that fails also ends the wait, so the state is
    // tested again afterwards.
    connection_->waitUntil([this] {
      pa_stream_state_t state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
  }

  void addOutput(std::shared_ptr<CaptureOutput> output) override {
    output_ = std::static_pointer_cast<BasicCaptureOutput>(std::move(output));
  }

  void setEndHandler(std::function<void(const std::string&)> handler) override {
    // The handler is read by callbacks on the loop thread, so it is replaced only under the lock.
    PulseLock lock(*connection_);
    onEnd_ = std::move(handler);
  }

  void startRunning() override {
    PulseLock lock(*connection_);
    if (!stream_ || pa_stream_get_state(stream_) != PA_STREAM_READY) return;
    // Set before uncorking, as onRead() discards audio while this is false.
    running_ = true;
    if (pa_operation* operation = pa_stream_cork(stream_, 0, nullptr, nullptr)) {
      // The uncork is not waited for; dropping the reference does not cancel it.
      pa_operation_unref(operation);
    }
  }

  // Callbacks run on the loop thread under the lock, so once the lock is
  // ours none is running, and the flag keeps later ones from delivering.
  void stopRunning() override {
    PulseLock lock(*connection_);
    running_ = false;
    if (stream_ && PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
      // Detached first, so the disconnect that follows is not seen by onState().
      detach();
      pa_stream_disconnect(stream_);
    }
  }

 private:
  // No callback reaches this session any more, also while the connection
  // winds the stream down later.
  void detach() {
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  }

  void onRead() {
    while (pa_stream_readable_size(stream_) > 0) {
      const void* data = nullptr;
      size_t bytes = 0;
      // Zero bytes means that nothing is buffered, and there is then no fragment to drop.
      if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) return;
      // No data with a size is a hole in the stream: nothing to deliver.
      if (data && running_) deliver(static_cast<const float*>(data), bytes / sizeof(float));
      // Needed for holes and for audio that was not delivered too: without the drop, the next peek
      // returns the same fragment and the loop never moves on.
      pa_stream_drop(stream_);
    }
  }

  void deliver(const float* samples, size_t count) {
    // The stream is connected before addOutput(), and a delegate may not be set, so either can be
    // null.
    CaptureDelegate* delegate = output_ ? output_->delegate() : nullptr;
    if (!delegate) return;
    // Copied, because the peeked memory is valid only until the fragment is dropped. A fragment of
    // 7680 bytes arrives here as 1920 floats, or 960 stereo frames.
    AudioBuffer buffer{static_cast<double>(spec_.rate), spec_.channels,
                       std::vector<float>(samples, samples + count)};
    delegate->captureOutput(buffer, channelLevels(buffer));
  }

  void onState() {
    // Comes first and in every state, since canAddOutput() may be waiting on it.
    connection_->signal();
    pa_stream_state_t state = pa_stream_get_state(stream_);
    // A failure during connecting finds running_ false and is reported by canAddOutput() instead
    // of the end handler.
    if (running_ && !PA_STREAM_IS_GOOD(state)) {
      connection_->noteError();
      end(input_->source.description + " stopped: " + connection_->errorText());
    }
  }

  // The server can move a live stream to another source. Capture then ends, so that audio from a
  // device the host did not choose is not delivered.
  void onMoved() {
    if (!running_) return;
    end(input_->source.description + " was replaced by " +
        pa_stream_get_device_name(stream_));
  }

  void end(const std::string& reason) {
    // Cleared before the handler is called, so a later failure or move does not report a second
    // end. The handler runs on the loop thread with the lock held and must not block.
    running_ = false;
    if (onEnd_) onEnd_(reason);
  }

  std::shared_ptr<PulseConnection> connection_;
  std::shared_ptr<PulseInput> input_;
  std::shared_ptr<BasicCaptureOutput> output_;
  std::function<void(const std::string&)> onEnd_;
  pa_stream* stream_ = nullptr;
  pa_sample_spec spec_{};
  bool running_ = false;
};

}  // namespace

PulseCapture::PulseCapture() : connection_(std::make_shared<PulseConnection>()) {}

Permission PulseCapture::authorizationStatus() {
  connection_->connect();
  // Only a refusal by the server counts as denied. Other connection failures pass as authorized
  // and come up in defaultDevice() or makeInput().
  return connection_->accessDenied() ? Permission::denied : Permission::authorized;
}

void PulseCapture::requestAccess(std::function<void()> done) {
  std::thread(std::move(done)).detach();
}

std::optional<CaptureDevice> PulseCapture::defaultDevice() {
  if (!connection_->connect()) return std::nullopt;
  PulseLock lock(*connection_);
  auto name = defaultSourceName(*connection_);
  if (!name) return std::nullopt;
  auto source = lookUpSource(*connection_, *name);
  if (!source) return std::nullopt;
  // The id is PulseAudio's source name, which makeInput() uses to look the source up again.
  return CaptureDevice{source->name, source->description};
}

std::unique_ptr<CaptureSession> PulseCapture::makeSession() {
  // The session shares ownership of the connection, so it can outlive the service.
  return std::make_unique<PulseSession>(connection_);
}

std::variant<std::shared_ptr<CaptureInput>, std::string> PulseCapture::makeInput(
    const CaptureDevice& device) {
  if (!connection_->connect()) return connection_->errorText();
  PulseLock lock(*connection_);
  // Looked up afresh, because the device carries no sample format or channel map and may have gone
  // since it was listed.
  auto source = lookUpSource(*connection_, device.id);
  if (!source) return connection_->errorText();
  return std::make_shared<PulseInput>(std::move(*source));
}

std::shared_ptr<CaptureOutput> PulseCapture::makeOutput() {
  return std::make_shared<BasicCaptureOutput>();
}

}  // namespace velmora
