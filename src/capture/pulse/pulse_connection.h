#pragma once

#include <pulse/pulseaudio.h>

#include <functional>
#include <string>

namespace velmora {

// A connection to the PulseAudio server (or PipeWire's pulse server) on a
// threaded main loop. That loop's thread is the capture thread: stream
// callbacks run there, with the loop's lock held.
//
// Every wait on the server is bounded, so that a stalled server reads as no
// server rather than hanging the caller.
class PulseConnection {
 public:
  static constexpr pa_usec_t kTimeout = 1000 * 1000;  // 1 s

  PulseConnection();
  ~PulseConnection();
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;

  // Connects once; later calls answer the same. Takes the lock itself.
  bool connect();
  // The server refused this client.
  bool accessDenied() const { return error_ == PA_ERR_ACCESS; }
  // The reason the connection failed, or of the last failure.
  std::string errorText() const;

  // With the lock held: waits for `done`, at most kTimeout; false on a
  // timeout or when the context failed.
  bool waitUntil(const std::function<bool()>& done);
  // With the lock held: waits for an operation to complete.
  bool complete(pa_operation* operation);

  void lock() { pa_threaded_mainloop_lock(loop_); }
  void unlock() { pa_threaded_mainloop_unlock(loop_); }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  pa_context* context() { return context_; }
  // Records the context's error as the last failure.
  void noteError();

 private:
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  bool tried_ = false;
  bool ready_ = false;
  int error_ = PA_OK;
};

// RAII for the loop lock.
class PulseLock {
 public:
  explicit PulseLock(PulseConnection& connection) : c_(connection) { c_.lock(); }
  ~PulseLock() { c_.unlock(); }
  PulseLock(const PulseLock&) = delete;
  PulseLock& operator=(const PulseLock&) = delete;

 private:
  PulseConnection& c_;
};

}  // namespace velmora
