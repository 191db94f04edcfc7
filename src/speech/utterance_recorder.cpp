#include "speech/utterance_recorder.h"

namespace velmora {

std::optional<size_t> UtteranceRecorder::decodeToUtteranceEnd(std::span<const int16_t> pcm,
                                                              const Listener& listener) {
  std::optional<size_t> taken = engine().decodeToUtteranceEnd(pcm, listener);
  if (taken) heard_.insert(heard_.end(), pcm.begin(), pcm.begin() + static_cast<long>(*taken));
  return taken;
}

bool UtteranceRecorder::endUtterance(const Listener& listener, std::span<const int16_t> /*heard*/,
                                     std::stop_token cancel) {
  std::vector<int16_t> heard = std::move(heard_);
  heard_.clear();
  return engine().endUtterance(listener, heard, std::move(cancel));
}

bool UtteranceRecorder::restart() {
  heard_.clear();
  return engine().restart();
}

bool UtteranceRecorder::finish(const Listener& listener, std::span<const int16_t> /*heard*/,
                               std::stop_token cancel) {
  std::vector<int16_t> heard = std::move(heard_);
  heard_.clear();
  return engine().finish(listener, heard, std::move(cancel));
}

}  // namespace velmora
