/*
 * Runs a PulseAudio context on a loop thread and turns the library's asynchronous answers into
 * bounded waits. A caller connects first, then takes the lock, starts an operation and hands it to
 * complete(), which sleeps in waitUntil() until a callback signals the loop. The last failure
 * stays in error_ for errorText() to put into words.
 */
#include "capture/pulse/pulse_connection.h"

namespace velmora {

PulseConnection::PulseConnection() {
  loop_ = pa_threaded_mainloop_new();
  if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

// The loop thread stops first, so no callback can run while the context is torn down without the
// lock.
PulseConnection::~PulseConnection() {
  if (!loop_) return;
  pa_threaded_mainloop_stop(loop_);
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  pa_threaded_mainloop_free(loop_);
}

std::string PulseConnection::errorText() const { return pa_strerror(error_); }

void PulseConnection::noteError() {
  if (context_) error_ = pa_context_errno(context_);
}

bool PulseConnection::connect() {
  if (!loop_) {
    error_ = PA_ERR_INTERNAL;
    return false;
  }
  PulseLock lock(*this);
  if (tried_) return ready_;
  // Set before the attempt, so a failure is remembered too and later calls return without waiting
  // again.
  tried_ = true;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "velmora-dictation");
  if (!context_) {
    error_ = PA_ERR_INTERNAL;
    return false;
  }
  pa_context_set_state_callback(
      context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); },
      this);
  // No autospawn: a tool that only wants to know about the microphone must
  // not start an audio server.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    noteError();
    return false;
  }
  auto settled = [this] {
    pa_context_state_t state = pa_context_get_state(context_);
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  };
  waitUntil(settled);
  ready_ = pa_context_get_state(context_) == PA_CONTEXT_READY;
  // A context that never settled has its timeout noted already.
  if (!ready_ && settled()) noteError();
  return ready_;
}

bool PulseConnection::waitUntil(const std::function<bool()>& done) {
  struct Timer {
    PulseConnection* connection;
    bool expired = false;
  } timer{this};
  // Waiting releases the lock, and any signal ends it, so the loop below checks again each time.
  // The timer signals too, or a silent server would leave the caller asleep.
  pa_time_event* event = pa_context_rttime_new(
      context_, pa_rtclock_now() + kTimeout,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* t = static_cast<Timer*>(data);
        t->expired = true;
        t->connection->signal();
      },
      &timer);
  while (!done() && !timer.expired) pa_threaded_mainloop_wait(loop_);
  // The event points at the timer in this stack frame, so it must go before the return.
  if (event) pa_threaded_mainloop_get_api(loop_)->time_free(event);
  if (timer.expired && !done()) {
    error_ = PA_ERR_TIMEOUT;
    return false;
  }
  return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

bool PulseConnection::complete(pa_operation* operation) {
  if (!operation) {
    noteError();
    return false;
  }
  pa_operation_set_state_callback(
      operation, [](pa_operation*, void* self) { static_cast<PulseConnection*>(self)->signal(); },
      this);
  bool ok =
      waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
  // Keeps a late reply from writing into a caller's local result after that caller has returned.
  if (!ok) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return ok;
}

}  // namespace velmora
